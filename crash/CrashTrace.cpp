#include "CrashTrace.h"

namespace {

const DWORD kMonitorWaitMs = 200;
// Wide: the A form converts the name on the heap.
const WCHAR kMonitorMutexName[] = L"DBWinMutex";
const DWORD kMonitorMutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

HANDLE g_hMonitorMutex;

}  // namespace

void PrepareCrashTrace()
{
    // The first process that traces makes the mutex; when none has yet, the open here
    // still makes the first use of the named-object calls, and the fault tries again.
    if (g_hMonitorMutex == NULL)
        g_hMonitorMutex = OpenMutexW(kMonitorMutexAccess, FALSE, kMonitorMutexName);
}

void TraceCrashPath(LPCSTR pszText)
{
    // A debugger takes the trace before any monitor is asked.
    if (IsDebuggerPresent()) {
        OutputDebugStringA(pszText);
        return;
    }
    if (g_hMonitorMutex == NULL)
        g_hMonitorMutex = OpenMutexW(kMonitorMutexAccess, FALSE, kMonitorMutexName);
    if (g_hMonitorMutex == NULL) {
        // Nobody has traced yet, so no monitor waits for the mutex either.
        OutputDebugStringA(pszText);
        return;
    }
    // The mutex is this thread's now, so the wait inside OutputDebugStringA returns at once.
    DWORD dwWait = WaitForSingleObject(g_hMonitorMutex, kMonitorWaitMs);
    if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED)
        return;
    OutputDebugStringA(pszText);
    ReleaseMutex(g_hMonitorMutex);
}
