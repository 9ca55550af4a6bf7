#include "ProgramFilter.h"

#include "CodePatch.h"
#include "CrashReport.h"
#include "ReportOnce.h"
#include "SehGuard.h"
#include "ThreadSlot.h"

namespace {

typedef LONG(NTAPI* NtTerminateProcessFn)(HANDLE, LONG);
typedef ULONG(NTAPI* RtlNtStatusToDosErrorFn)(LONG);

LPTOP_LEVEL_EXCEPTION_FILTER g_pfnOwn;
// The program's filter; ours until the program sets one.
LPTOP_LEVEL_EXCEPTION_FILTER volatile g_pfnProgram;

// kernel32's and kernelbase's entries (one function when the first forwards to the second).
CodePatch g_setterPatches[2];
CodePatch g_terminatePatches[2];
NtTerminateProcessFn g_pfnNtTerminateProcess;
RtlNtStatusToDosErrorFn g_pfnRtlNtStatusToDosError;

// Set on each thread while it asks the program's filter.
DWORD g_dwAskingSlot = TLS_OUT_OF_INDEXES;
// The one thread whose TerminateProcess is diverted, and the fault it asks about.
LONG volatile g_dwDivertedThread;
EXCEPTION_POINTERS* g_pAskedPointers;
LPCSTR g_pszAskedLocation;

LPTOP_LEVEL_EXCEPTION_FILTER WINAPI KeepFilter(LPTOP_LEVEL_EXCEPTION_FILTER pfnNew)
{
    return reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(InterlockedExchangePointer(
        reinterpret_cast<PVOID volatile*>(&g_pfnProgram), reinterpret_cast<PVOID>(pfnNew)));
}

BOOL IsOwnProcess(HANDLE hProcess)
{
    return hProcess == GetCurrentProcess() || GetProcessId(hProcess) == GetCurrentProcessId();
}

// TerminateProcess while a program's filter runs. Many crash handlers end so: the fault
// is then reported before the process ends. Every other call does what the platform's does.
BOOL WINAPI TerminateWhileAsking(HANDLE hProcess, UINT uExitCode)
{
    if (static_cast<DWORD>(g_dwDivertedThread) == GetCurrentThreadId() && IsOwnProcess(hProcess)) {
        // The report's own end of the process comes back here.
        g_dwDivertedThread = 0;
        EndProcessIfReported(WriteCrashReport(g_pAskedPointers, g_pszAskedLocation));
    }
    if (hProcess == NULL) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    LONG status = g_pfnNtTerminateProcess(hProcess, static_cast<LONG>(uExitCode));
    if (status < 0) {
        SetLastError(g_pfnRtlNtStatusToDosError(status));
        return FALSE;
    }
    return TRUE;
}

// Both entries, when kernel32's is a function of its own.
void PreparePatches(CodePatch* pPatches, LPCSTR pszFunction, const void* pTarget)
{
    void* pKernel32 = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), pszFunction));
    HMODULE hKernelBase = GetModuleHandleA("kernelbase.dll");
    void* pKernelBase = hKernelBase ? reinterpret_cast<void*>(GetProcAddress(hKernelBase, pszFunction)) : NULL;
    PrepareCodePatch(&pPatches[0], pKernel32, pTarget);
    PrepareCodePatch(&pPatches[1], pKernelBase != pKernel32 ? pKernelBase : NULL, pTarget);
}

BOOL ApplyPatches(const CodePatch* pPatches)
{
    BOOL bApplied = ApplyCodePatch(&pPatches[0]);
    if (pPatches[1].pEntry != NULL)
        bApplied = ApplyCodePatch(&pPatches[1]) && bApplied;
    return bApplied;
}

void RemovePatches(const CodePatch* pPatches)
{
    RemoveCodePatch(&pPatches[0]);
    RemoveCodePatch(&pPatches[1]);
}

}  // namespace

BOOL KeepOwnFilter(LPTOP_LEVEL_EXCEPTION_FILTER pfnOwn)
{
    g_pfnOwn = pfnOwn;
    g_pfnProgram = pfnOwn;
    g_dwAskingSlot = AllocThreadSlot();
    SetUnhandledExceptionFilter(pfnOwn);
    HMODULE hNtdll = GetModuleHandleA("ntdll.dll");
    g_pfnNtTerminateProcess =
        reinterpret_cast<NtTerminateProcessFn>(reinterpret_cast<void*>(GetProcAddress(hNtdll, "NtTerminateProcess")));
    g_pfnRtlNtStatusToDosError = reinterpret_cast<RtlNtStatusToDosErrorFn>(
        reinterpret_cast<void*>(GetProcAddress(hNtdll, "RtlNtStatusToDosError")));
    if (g_pfnNtTerminateProcess != NULL && g_pfnRtlNtStatusToDosError != NULL)
        PreparePatches(g_terminatePatches, "TerminateProcess", reinterpret_cast<void*>(TerminateWhileAsking));
    PreparePatches(g_setterPatches, "SetUnhandledExceptionFilter", reinterpret_cast<void*>(KeepFilter));
    return ApplyPatches(g_setterPatches);
}

BOOL ProgramSetFilter()
{
    return g_pfnProgram != g_pfnOwn;
}

BOOL ProgramFilterRepairs(EXCEPTION_POINTERS* pPointers, LPCSTR pszLocation)
{
    LPTOP_LEVEL_EXCEPTION_FILTER pfnProgram = g_pfnProgram;
    if (pfnProgram == NULL || pfnProgram == g_pfnOwn)
        return FALSE;
    WriteThreadSlot(g_dwAskingSlot, 1);
    // Only while it runs, and for one thread at a time: the program's own calls at any
    // other time meet the platform's.
    LONG dwThreadId = static_cast<LONG>(GetCurrentThreadId());
    BOOL bDiverted = g_terminatePatches[0].pEntry != NULL &&
                     InterlockedCompareExchange(&g_dwDivertedThread, dwThreadId, 0) == 0;
    if (bDiverted) {
        g_pAskedPointers = pPointers;
        g_pszAskedLocation = pszLocation;
        ApplyPatches(g_terminatePatches);
    }
    LONG nAnswer = EXCEPTION_CONTINUE_SEARCH;
    SehTryExcept([&] { nAnswer = pfnProgram(pPointers); }, SehAcceptAll, [] {});
    if (bDiverted) {
        RemovePatches(g_terminatePatches);
        g_dwDivertedThread = 0;
    }
    WriteThreadSlot(g_dwAskingSlot, 0);
    return nAnswer == EXCEPTION_CONTINUE_EXECUTION;
}

BOOL IsAskingProgramFilter()
{
    return ReadThreadSlot(g_dwAskingSlot) != 0;
}
