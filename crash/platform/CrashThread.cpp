#include "CrashThread.h"

namespace {

const LONG kMaxCrashThreads = 4;
DWORD g_crashThreadIds[kMaxCrashThreads];
LONG g_nCrashThreads;

void RememberCrashThread(DWORD dwThreadId)
{
    LONG nSlot = InterlockedIncrement(&g_nCrashThreads) - 1;
    if (nSlot < kMaxCrashThreads)
        g_crashThreadIds[nSlot] = dwThreadId;
}

}  // namespace

HANDLE StartCrashThread(LPTHREAD_START_ROUTINE pfnRun, SIZE_T nStackReserve, DWORD* pdwThreadId)
{
    HANDLE hRunning = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (hRunning == NULL)
        return NULL;
    DWORD dwThreadId = 0;
    HANDLE hThread = CreateThread(NULL, nStackReserve, pfnRun, hRunning, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                  &dwThreadId);
    if (hThread == NULL) {
        CloseHandle(hRunning);
        return NULL;
    }
    RememberCrashThread(dwThreadId);
    if (pdwThreadId != NULL)
        *pdwThreadId = dwThreadId;
    CloseHandle(hThread);
    return hRunning;
}

BOOL WaitUntilCrashThreadRuns(HANDLE hRunning)
{
    if (hRunning == NULL)
        return FALSE;
    WaitForSingleObject(hRunning, INFINITE);
    return TRUE;
}

BOOL IsCrashPathThread(DWORD dwThreadId)
{
    for (LONG i = 0; i < g_nCrashThreads && i < kMaxCrashThreads; ++i) {
        if (g_crashThreadIds[i] == dwThreadId)
            return TRUE;
    }
    return FALSE;
}
