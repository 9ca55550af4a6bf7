#include "Deadline.h"

#include "AbandonedProcess.h"
#include "CrashThread.h"
#include "ReportOnce.h"

namespace {

// It only waits; Wine maps at least 1 MiB whatever is asked.
const SIZE_T kWatchStackReserve = 64 * 1024;

HANDLE g_hDeadlineChanged;  // auto reset: the watch thread looks at the deadline again
HANDLE g_hWatchStarting;  // the thread was made
HANDLE g_hWatchRunning;   // and runs: deadlines are watched
LONG g_bWatchStarted;

// Set together under the lock: a deadline is read whole or not at all. Each arming is a
// stage of its own, so that a late extension never revives a stage that has ended.
CRITICAL_SECTION g_deadlineLock;
BOOL g_bArmed;
DWORD g_dwDeadlineTick;
DWORD g_dwBoundMs;
DeadlineFallback g_pfnFallback;
DeadlineProgress g_pfnProgress;
LONG g_nStage;

struct PassedDeadline {
    BOOL bPassed;
    LONG nStage;
    DeadlineFallback pfnFallback;
    DeadlineProgress pfnProgress;
};

// INFINITE when disarmed; 0 once passed. A passed deadline is disarmed and handed out.
DWORD TakePassedDeadline(PassedDeadline* pPassed)
{
    EnterCriticalSection(&g_deadlineLock);
    DWORD dwLeft = INFINITE;
    pPassed->bPassed = FALSE;
    if (g_bArmed) {
        // Differences of tick counts stay right across their wrap.
        LONG nLeft = static_cast<LONG>(g_dwDeadlineTick - GetTickCount());
        dwLeft = nLeft > 0 ? static_cast<DWORD>(nLeft) : 0;
        if (dwLeft == 0) {
            pPassed->bPassed = TRUE;
            pPassed->nStage = g_nStage;
            pPassed->pfnFallback = g_pfnFallback;
            pPassed->pfnProgress = g_pfnProgress;
            g_bArmed = FALSE;
        }
    }
    LeaveCriticalSection(&g_deadlineLock);
    return dwLeft;
}

// Gives the stage its bound once more, unless another stage has begun meanwhile.
void ExtendStage(LONG nStage)
{
    EnterCriticalSection(&g_deadlineLock);
    if (g_nStage == nStage && !g_bArmed) {
        g_dwDeadlineTick = GetTickCount() + g_dwBoundMs;
        g_bArmed = TRUE;
    }
    LeaveCriticalSection(&g_deadlineLock);
}

// Waits for the deadline to change or pass, and looks after a process its own threads
// have left (AbandonedProcess.h) meanwhile.
void WaitForDeadline(DWORD dwLeft, DWORD* pdwAbandonPollMs)
{
    HANDLE handles[2] = {g_hDeadlineChanged, AbandonCheckHandle()};
    DWORD nHandles = handles[1] != NULL ? 2 : 1;
    DWORD dwWait = dwLeft < *pdwAbandonPollMs ? dwLeft : *pdwAbandonPollMs;
    DWORD dwWoken = WaitForMultipleObjects(nHandles, handles, FALSE, dwWait);
    if (dwWoken == WAIT_OBJECT_0 + 1 || (dwWoken == WAIT_TIMEOUT && dwWait == *pdwAbandonPollMs))
        *pdwAbandonPollMs = CheckAbandoned();
}

DWORD WINAPI RunWatchThread(LPVOID pRunning)
{
    SetEvent(static_cast<HANDLE>(pRunning));
    DWORD dwAbandonPollMs = INFINITE;
    for (;;) {
        PassedDeadline passed;
        DWORD dwLeft = TakePassedDeadline(&passed);
        if (!passed.bPassed) {
            WaitForDeadline(dwLeft, &dwAbandonPollMs);
            continue;
        }
        if (IsDebuggerPresent())
            continue;
        if (passed.pfnProgress != NULL && passed.pfnProgress()) {
            ExtendStage(passed.nStage);
            continue;
        }
        if (passed.pfnFallback != NULL)
            passed.pfnFallback();
        else
            EndProcessAfterReport();
    }
}

}  // namespace

BOOL StartDeadlineWatch()
{
    if (InterlockedExchange(&g_bWatchStarted, 1) != 0)
        return g_hWatchStarting != NULL;
    InitializeCriticalSection(&g_deadlineLock);
    g_hDeadlineChanged = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (g_hDeadlineChanged == NULL)
        return FALSE;
    g_hWatchStarting = StartCrashThread(RunWatchThread, kWatchStackReserve, NULL);
    return g_hWatchStarting != NULL;
}

BOOL WaitForDeadlineWatch()
{
    if (!WaitUntilCrashThreadRuns(g_hWatchStarting))
        return FALSE;
    g_hWatchRunning = g_hWatchStarting;
    return TRUE;
}

void ArmDeadline(DWORD dwMilliseconds, DeadlineFallback pfnFallback, DeadlineProgress pfnProgress)
{
    if (g_hWatchRunning == NULL)
        return;
    EnterCriticalSection(&g_deadlineLock);
    g_dwBoundMs = dwMilliseconds;
    g_dwDeadlineTick = GetTickCount() + dwMilliseconds;
    g_pfnFallback = pfnFallback;
    g_pfnProgress = pfnProgress;
    ++g_nStage;
    g_bArmed = TRUE;
    LeaveCriticalSection(&g_deadlineLock);
    SetEvent(g_hDeadlineChanged);
}

void DisarmDeadline()
{
    if (g_hWatchRunning == NULL)
        return;
    EnterCriticalSection(&g_deadlineLock);
    g_bArmed = FALSE;
    ++g_nStage;
    LeaveCriticalSection(&g_deadlineLock);
    SetEvent(g_hDeadlineChanged);
}
