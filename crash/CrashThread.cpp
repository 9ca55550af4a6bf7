#include "CrashThread.h"

HANDLE StartCrashThread(LPTHREAD_START_ROUTINE pfnRun, SIZE_T nStackReserve, DWORD* pdwThreadId)
{
    HANDLE hRunning = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (hRunning == NULL)
        return NULL;
    HANDLE hThread = CreateThread(NULL, nStackReserve, pfnRun, hRunning, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                  pdwThreadId);
    if (hThread == NULL) {
        CloseHandle(hRunning);
        return NULL;
    }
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
