#include "Deadline.h"

#include "ReportOnce.h"

namespace {

HANDLE g_hDeadlineChanged;  // auto reset: a watcher looks at the deadline again
volatile LONG g_bArmed;
volatile DWORD g_dwDeadlineTick;

// INFINITE when disarmed; 0 once passed.
DWORD MillisecondsLeft()
{
    if (!g_bArmed)
        return INFINITE;
    // Differences of tick counts stay right across their wrap.
    LONG nLeft = static_cast<LONG>(g_dwDeadlineTick - GetTickCount());
    return nLeft > 0 ? static_cast<DWORD>(nLeft) : 0;
}

}  // namespace

BOOL PrepareDeadline()
{
    if (g_hDeadlineChanged == NULL)
        g_hDeadlineChanged = CreateEventA(NULL, FALSE, FALSE, NULL);
    return g_hDeadlineChanged != NULL;
}

void ArmDeadline(DWORD dwMilliseconds)
{
    g_dwDeadlineTick = GetTickCount() + dwMilliseconds;
    InterlockedExchange(&g_bArmed, 1);
    if (g_hDeadlineChanged != NULL)
        SetEvent(g_hDeadlineChanged);
}

void DisarmDeadline()
{
    InterlockedExchange(&g_bArmed, 0);
    if (g_hDeadlineChanged != NULL)
        SetEvent(g_hDeadlineChanged);
}

DWORD WaitWithDeadline(HANDLE hDone, HANDLE hJob)
{
    for (;;) {
        HANDLE handles[3];
        DWORD nHandles = 0;
        DWORD dwDoneAt = WAIT_FAILED;
        DWORD dwJobAt = WAIT_FAILED;
        if (hDone != NULL) {
            dwDoneAt = WAIT_OBJECT_0 + nHandles;
            handles[nHandles++] = hDone;
        }
        if (hJob != NULL) {
            dwJobAt = WAIT_OBJECT_0 + nHandles;
            handles[nHandles++] = hJob;
        }
        handles[nHandles++] = g_hDeadlineChanged;
        DWORD dwResult = WaitForMultipleObjects(nHandles, handles, FALSE, MillisecondsLeft());
        if (dwResult == dwDoneAt)
            return WAIT_OBJECT_0;
        if (dwResult == dwJobAt)
            return WAIT_OBJECT_0 + 1;
        if (dwResult == WAIT_FAILED)
            Sleep(10);  // a handle went bad: still never later than the deadline
        if (g_bArmed && MillisecondsLeft() == 0) {
            InterlockedExchange(&g_bArmed, 0);
            if (!IsDebuggerPresent())
                EndProcessAfterReport();
        }
    }
}
