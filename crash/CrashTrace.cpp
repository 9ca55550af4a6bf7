#include "CrashTrace.h"

namespace {

const DWORD kMonitorWaitMs = 200;

HANDLE g_hMonitorMutex;

}  // namespace

void PrepareCrashTrace()
{
    // Only a monitor's clients make it; none there now means none to wait for later,
    // unless one starts meanwhile.
    if (g_hMonitorMutex == NULL)
        g_hMonitorMutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, "DBWinMutex");
}

void TraceCrashPath(LPCSTR pszText)
{
    // A debugger takes the trace before any monitor is asked.
    if (g_hMonitorMutex == NULL || IsDebuggerPresent()) {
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
