#include "AbandonedProcess.h"

#include "CrashThread.h"

#include <tlhelp32.h>

namespace {

// How often a process whose installing thread has ended is looked at again: its other
// threads may end at any time.
const DWORD kAbandonPollMs = 100;

HANDLE g_hInstallingThread;
BOOL g_bThreadEnded;

// FALSE when the threads could not be counted: the process then goes on.
BOOL OnlyLibraryThreadsLeft()
{
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD dwProcessId = GetCurrentProcessId();
    DWORD nThreads = 0;
    DWORD nProgramThreads = 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Thread32First(hSnapshot, &entry); bMore; bMore = Thread32Next(hSnapshot, &entry)) {
        if (entry.th32OwnerProcessID != dwProcessId)
            continue;
        ++nThreads;
        if (!IsCrashPathThread(entry.th32ThreadID))
            ++nProgramThreads;
    }
    CloseHandle(hSnapshot);
    return nThreads != 0 && nProgramThreads == 0;
}

}  // namespace

void PrepareAbandonCheck()
{
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_hInstallingThread,
                    SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, 0);
}

HANDLE AbandonCheckHandle()
{
    return g_bThreadEnded ? NULL : g_hInstallingThread;
}

DWORD CheckAbandoned()
{
    if (g_hInstallingThread == NULL)
        return INFINITE;
    g_bThreadEnded = TRUE;
    if (!OnlyLibraryThreadsLeft())
        return kAbandonPollMs;
    DWORD dwExitCode = 0;
    GetExitCodeThread(g_hInstallingThread, &dwExitCode);
    TerminateProcess(GetCurrentProcess(), dwExitCode);
    return INFINITE;
}
