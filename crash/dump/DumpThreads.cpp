#include "DumpThreads.h"

#include "CrashThread.h"
#include "DumpArena.h"
#include "ContextRegisters.h"
#include "SehGuard.h"

#include <winternl.h>

namespace {

const DWORD kThreadAccess = THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION;
// The control, integer, segment, floating point and debug registers; on x86 the extended
// ones too (x64 has its vector registers among the floating point ones).
#ifdef _WIN64
const DWORD kWholeContext = CONTEXT_FULL | CONTEXT_SEGMENTS | CONTEXT_FLOATING_POINT | CONTEXT_DEBUG_REGISTERS;
#else
const DWORD kWholeContext = CONTEXT_FULL | CONTEXT_FLOATING_POINT | CONTEXT_DEBUG_REGISTERS |
                            CONTEXT_EXTENDED_REGISTERS;
#endif
const NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);

struct ThreadBasics {  // THREAD_BASIC_INFORMATION
    NTSTATUS ExitStatus;
    void* TebBaseAddress;
    CLIENT_ID ClientId;
    ULONG_PTR AffinityMask;
    LONG Priority;
    LONG BasePriority;
};

const THREADINFOCLASS kThreadStartAddress = static_cast<THREADINFOCLASS>(9);  // ThreadQuerySetWin32StartAddress

// The block, the state, where it began and its times: system calls that take no lock.
void AskThreadFacts(HANDLE hThread, DumpThread* pThread)
{
    ThreadBasics basics;
    ZeroMemory(&basics, sizeof(basics));
    if (NT_SUCCESS(NtQueryInformationThread(hThread, ThreadBasicInformation, &basics, sizeof(basics), NULL))) {
        pThread->dwTeb = reinterpret_cast<ULONG_PTR>(basics.TebBaseAddress);
        pThread->dwExitStatus = static_cast<DWORD>(basics.ExitStatus);
        pThread->dwAffinity = basics.AffinityMask;
    }
    void* pStart = NULL;
    if (NT_SUCCESS(NtQueryInformationThread(hThread, kThreadStartAddress, &pStart, sizeof(pStart), NULL)))
        pThread->dwStartAddress = reinterpret_cast<ULONG_PTR>(pStart);
    FILETIME ftExit;
    if (!GetThreadTimes(hThread, &pThread->ftCreation, &ftExit, &pThread->ftKernel, &pThread->ftUser)) {
        ZeroMemory(&pThread->ftCreation, sizeof(FILETIME));
        ZeroMemory(&pThread->ftKernel, sizeof(FILETIME));
        ZeroMemory(&pThread->ftUser, sizeof(FILETIME));
    }
}

// The thread information block's stack base; 0 when it can't be read.
ULONG_PTR StackBaseOf(ULONG_PTR dwTeb)
{
    ULONG_PTR dwBase = 0;
    if (dwTeb != 0)
        SehTryExcept([&] { dwBase = reinterpret_cast<ULONG_PTR>(reinterpret_cast<const NT_TIB*>(dwTeb)->StackBase); },
                     SehAcceptAll, [&] { dwBase = 0; });
    return dwBase;
}

void FindStack(DumpThread* pThread)
{
    ULONG_PTR dwStart = StackPointer(&pThread->context);
    ULONG_PTR dwBase = StackBaseOf(pThread->dwTeb);
    DWORD nMax = kMaxDumpStackBytes;
    if (dwBase > dwStart && dwBase - dwStart < nMax)
        nMax = static_cast<DWORD>(dwBase - dwStart);
    pThread->dwStackStart = dwStart;
    pThread->dwStackBytes = ReadableBytesFrom(dwStart, nMax);
}

// The faulting thread: the fault's registers. Stopped when another thread writes, so
// that a platform dump stuck in it writes nothing more.
void AddFaultingThread(DumpThread* pThread, DWORD dwThreadId, const CONTEXT* pFaultContext)
{
    ZeroMemory(pThread, sizeof(*pThread));
    pThread->dwThreadId = dwThreadId;
    pThread->context = *pFaultContext;
    if (dwThreadId == GetCurrentThreadId()) {
        AskThreadFacts(GetCurrentThread(), pThread);
    } else {
        HANDLE hThread = OpenThread(kThreadAccess, FALSE, dwThreadId);
        if (hThread != NULL) {
            AskThreadFacts(hThread, pThread);
            pThread->dwSuspendCount = SuspendThread(hThread);
            pThread->hSuspended = hThread;
        }
    }
    FindStack(pThread);
}

BOOL AddOtherThread(DumpThread* pThread, DWORD dwThreadId)
{
    HANDLE hThread = OpenThread(kThreadAccess, FALSE, dwThreadId);
    if (hThread == NULL)
        return FALSE;
    ZeroMemory(pThread, sizeof(*pThread));
    pThread->dwThreadId = dwThreadId;
    pThread->dwSuspendCount = SuspendThread(hThread);
    pThread->hSuspended = hThread;
    pThread->context.ContextFlags = kWholeContext;
    if (pThread->dwSuspendCount == static_cast<DWORD>(-1) || !GetThreadContext(hThread, &pThread->context)) {
        ReleaseDumpThreads(pThread, 1);
        return FALSE;
    }
    AskThreadFacts(hThread, pThread);
    FindStack(pThread);
    return TRUE;
}

// This process's entry of the system's list, read into the arena; NULL when it can't be.
const SYSTEM_PROCESS_INFORMATION* FindOwnProcess()
{
    SIZE_T nSize = 0;
    BYTE* pList = static_cast<BYTE*>(CommitDumpArenaPart(kArenaProcessList, &nSize));
    if (pList == NULL)
        return NULL;
    ULONG nNeeded = 0;
    if (NtQuerySystemInformation(SystemProcessInformation, pList, static_cast<ULONG>(nSize), &nNeeded) != 0)
        return NULL;
    const DWORD dwOwnId = GetCurrentProcessId();
    SIZE_T nOffset = 0;
    for (;;) {
        const SYSTEM_PROCESS_INFORMATION* pProcess = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(pList + nOffset);
        SIZE_T nThreadsEnd = nOffset + sizeof(*pProcess) + pProcess->NumberOfThreads * sizeof(SYSTEM_THREAD_INFORMATION);
        if (nThreadsEnd > nSize)
            return NULL;
        if (reinterpret_cast<ULONG_PTR>(pProcess->UniqueProcessId) == dwOwnId)
            return pProcess;
        if (pProcess->NextEntryOffset == 0 || nOffset + pProcess->NextEntryOffset >= nSize)
            return NULL;
        nOffset += pProcess->NextEntryOffset;
    }
}

}  // namespace

int CollectDumpThreads(DumpThread* pThreads, int nMax, DWORD dwFaultThreadId, const CONTEXT* pFaultContext)
{
    if (nMax <= 0)
        return 0;
    AddFaultingThread(&pThreads[0], dwFaultThreadId, pFaultContext);
    int nThreads = 1;
    const SYSTEM_PROCESS_INFORMATION* pProcess = FindOwnProcess();
    if (pProcess == NULL)
        return nThreads;
    const SYSTEM_THREAD_INFORMATION* pEntries = reinterpret_cast<const SYSTEM_THREAD_INFORMATION*>(pProcess + 1);
    int nFaultPosition = 0;
    for (ULONG i = 0; i < pProcess->NumberOfThreads && nThreads < nMax; ++i) {
        DWORD dwThreadId = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pEntries[i].ClientId.UniqueThread));
        if (dwThreadId == dwFaultThreadId)
            nFaultPosition = nThreads - 1;
        if (dwThreadId == dwFaultThreadId || dwThreadId == GetCurrentThreadId() || IsCrashPathThread(dwThreadId))
            continue;
        if (AddOtherThread(&pThreads[nThreads], dwThreadId))
            ++nThreads;
    }
    // Stopped first, listed where the system lists it, as the platform's writer does: a
    // reader that names the crashing thread by its index then names the same one.
    if (nFaultPosition > 0) {
        DumpThread faulting = pThreads[0];
        MoveMemory(&pThreads[0], &pThreads[1], nFaultPosition * sizeof(DumpThread));
        pThreads[nFaultPosition] = faulting;
    }
    return nThreads;
}

void ReleaseDumpThreads(DumpThread* pThreads, int nThreads)
{
    for (int i = 0; i < nThreads; ++i) {
        if (pThreads[i].hSuspended == NULL)
            continue;
        ResumeThread(pThreads[i].hSuspended);
        CloseHandle(pThreads[i].hSuspended);
        pThreads[i].hSuspended = NULL;
    }
}

DWORD ReadableBytesFrom(ULONG_PTR dwStart, DWORD nMax)
{
    DWORD nReadable = 0;
    while (nReadable < nMax) {
        MEMORY_BASIC_INFORMATION memory;
        if (VirtualQuery(reinterpret_cast<LPCVOID>(dwStart + nReadable), &memory, sizeof(memory)) == 0)
            break;
        const DWORD kUnreadable = PAGE_NOACCESS | PAGE_GUARD;
        if (memory.State != MEM_COMMIT || (memory.Protect & kUnreadable) != 0 || memory.Protect == 0)
            break;
        ULONG_PTR dwRegionEnd = reinterpret_cast<ULONG_PTR>(memory.BaseAddress) + memory.RegionSize;
        ULONG_PTR nHere = dwRegionEnd - (dwStart + nReadable);
        if (dwRegionEnd <= dwStart + nReadable)
            break;
        nReadable += nHere < nMax - nReadable ? static_cast<DWORD>(nHere) : nMax - nReadable;
    }
    return nReadable;
}
