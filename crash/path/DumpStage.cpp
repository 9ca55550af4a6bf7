#include "DumpStage.h"

#include "AddressReserve.h"
#include "CrashFolder.h"
#include "CrashThread.h"
#include "CrashTrace.h"
#include "Deadline.h"
#include "DumpArena.h"
#include "DumpMending.h"
#include "KeptCrash.h"
#include "NtFiles.h"
#include "OwnDump.h"
#include "ReportInputs.h"
#include "ReportSteps.h"
#include "SehGuard.h"
#include "WriterThread.h"

#include <dbghelp.h>

namespace {

// Looks at the dump's progress (each kDumpBoundMs) without processor time before it is
// given up as waiting for a lock.
const int kStalledLooks = 2;

// Wine's dbghelp overflows a stack with 16-24 KB left; this leaves it ample room.
const DWORD kPlatformDumpStack = 128 * 1024;

enum DumpState { kNoDump, kPlatformWriting, kPlatformDone, kOwnWriting, kTakenOver };

LONG g_nState;
HANDLE g_hDumpFile = INVALID_HANDLE_VALUE;
EXCEPTION_POINTERS* g_pPointers;
DWORD g_dwFaultThreadId;
// The thread in the platform's writer, when it began, and the processor time it had
// used when its progress was last looked at.
DWORD g_dwDumpingThreadId;
DWORD g_dwDumpStartTick;
ULONGLONG g_nDumpCpuTime;
BOOL g_bOnWriterThread;
HANDLE g_hWriterDumpDone;  // manual reset: the dump handed to the writer thread is over

ULONGLONG ThreadCpuTime(DWORD dwThreadId)
{
    HANDLE hThread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, dwThreadId);
    if (hThread == NULL)
        return 0;
    FILETIME ftCreation, ftExit, ftKernel, ftUser;
    ULONGLONG nTime = 0;
    if (GetThreadTimes(hThread, &ftCreation, &ftExit, &ftKernel, &ftUser))
        nTime = ((static_cast<ULONGLONG>(ftKernel.dwHighDateTime) << 32) | ftKernel.dwLowDateTime) +
                ((static_cast<ULONGLONG>(ftUser.dwHighDateTime) << 32) | ftUser.dwLowDateTime);
    CloseHandle(hThread);
    return nTime;
}

// The bytes of stack below this frame: the thread information block's lowest address
// of the reserve (DeallocationStack) at fs:[0xE0C].
DWORD StackLeft()
{
    DWORD dwBottom = 0;
    __asm__("movl %%fs:0xE0C, %0" : "=r"(dwBottom));
    DWORD dwHere = reinterpret_cast<DWORD>(&dwBottom);
    return dwHere > dwBottom ? dwHere - dwBottom : 0;
}

// The platform's writer leaves out the crash path's own threads (which only wait, and
// of which it would give the writing one the fault's registers) and keeps the code
// around the instruction pointer of the faulting thread only: threads waiting at one
// address would give the same range twice, which a minidump processor refuses.
BOOL CALLBACK ChooseDumpContents(PVOID, const PMINIDUMP_CALLBACK_INPUT pInput, PMINIDUMP_CALLBACK_OUTPUT pOutput)
{
    switch (pInput->CallbackType) {
    case IncludeThreadCallback:
        return !IsCrashPathThread(pInput->IncludeThread.ThreadId) || pInput->IncludeThread.ThreadId == g_dwFaultThreadId;
    case ThreadCallback:
        if (pInput->Thread.ThreadId == g_dwFaultThreadId)
            return TRUE;
        if (IsCrashPathThread(pInput->Thread.ThreadId))
            return FALSE;
        pOutput->ThreadWriteFlags &= ~ThreadWriteInstructionWindow;
        return TRUE;
    default:
        return TRUE;
    }
}

BOOL WritePlatformDump()
{
    TraceCrashPath("Brakmoor: Writing minidump.\r\n");
    MINIDUMP_EXCEPTION_INFORMATION exception;
    exception.ThreadId = g_dwFaultThreadId;
    exception.ExceptionPointers = g_pPointers;
    exception.ClientPointers = FALSE;  // the pointers lie in this very process
    MINIDUMP_CALLBACK_INFORMATION callback;
    callback.CallbackRoutine = ChooseDumpContents;
    callback.CallbackParam = NULL;
    BOOL bWritten = FALSE;
    // A broken heap faults inside it; the own dump follows.
    SehTryExcept(
        [&] {
            bWritten = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), g_hDumpFile, MiniDumpNormal,
                                         &exception, NULL, &callback);
        },
        SehAcceptAll, [&] { bWritten = FALSE; });
    return bWritten;
}

// On the thread that writes: the platform's dump, mended, or the own dump after it.
// Nothing once the watch thread took the dump over: it writes the file now.
void WriteDumpHere()
{
    g_dwDumpingThreadId = GetCurrentThreadId();
    g_dwDumpStartTick = GetTickCount();
    g_nDumpCpuTime = ThreadCpuTime(g_dwDumpingThreadId);
    InterlockedExchange(&g_nState, kPlatformWriting);
    // Too little address space left for the platform's writer: the own dump needs none.
    BOOL bWritten = IsRoomForPlatformDump() && WritePlatformDump();
    if (InterlockedCompareExchange(&g_nState, bWritten ? kPlatformDone : kOwnWriting, kPlatformWriting) !=
        kPlatformWriting)
        return;
    if (bWritten)
        MendPlatformDump(g_hDumpFile, g_dwFaultThreadId, g_pPointers->ContextRecord);
    else
        WriteOwnDump(g_hDumpFile, g_pPointers, g_dwFaultThreadId);
}

void WriteDumpOnWriterThread(void*)
{
    WriteDumpHere();
    SetEvent(g_hWriterDumpDone);
}

}  // namespace

void PrepareDumpStage()
{
    KeepAddressReserve();
    ReserveDumpArena();
    PrepareOwnDump();
    if (g_hWriterDumpDone == NULL)
        g_hWriterDumpDone = CreateEventA(NULL, TRUE, FALSE, NULL);
}

void WriteDumpFile(EXCEPTION_POINTERS* pExceptionPointers, DWORD dwThreadId)
{
    GiveBackAddressReserve();
    HANDLE hDumpFile = CreateDumpFileNt(GetReportInputs()->wszDumpPath);
    if (hDumpFile == INVALID_HANDLE_VALUE)
        return;
    KeepCrashFile(hDumpFile, kDumpFileName);
    g_pPointers = pExceptionPointers;
    g_dwFaultThreadId = dwThreadId;
    g_hDumpFile = hDumpFile;
    g_bOnWriterThread = StackLeft() < kPlatformDumpStack && g_hWriterDumpDone != NULL;
    if (g_bOnWriterThread && StartWriterJob(WriteDumpOnWriterThread, NULL)) {
        // Bounded by the dump's deadline: a stalled dump is taken over and this wait ends.
        WaitForSingleObject(g_hWriterDumpDone, INFINITE);
    } else {
        g_bOnWriterThread = FALSE;
        WriteDumpHere();
    }
    // Taken over: the file is the own dump's and closed. The reporter is the writer
    // thread's now, which ends the process; this thread must not race it to the start.
    if (g_nState == kTakenOver) {
        if (!g_bOnWriterThread)
            Sleep(INFINITE);
        return;
    }
    CloseHandle(hDumpFile);
    TraceCrashPath("Brakmoor: Minidump file created.\n");
}

BOOL IsDumpProgressing()
{
    // Two looks in a row without processor time: a second alone may be a busy machine's
    // (a thread kept waiting for the processor or for the wineserver).
    static int s_nIdleLooks;
    ULONGLONG nTime = ThreadCpuTime(g_dwDumpingThreadId);
    s_nIdleLooks = nTime > g_nDumpCpuTime ? 0 : s_nIdleLooks + 1;
    g_nDumpCpuTime = nTime;
    return s_nIdleLooks < kStalledLooks && GetTickCount() - g_dwDumpStartTick < kDumpLongestMs;
}

BOOL TakeOverStalledDump()
{
    if (InterlockedCompareExchange(&g_nState, kTakenOver, kPlatformWriting) != kPlatformWriting)
        return FALSE;
    // Held while the own dump is written, then let go with the file closed under it: a
    // writer that only seemed stuck (a busy machine) writes nothing more into the dump,
    // and gives back whatever lock it holds, which the reporter's start may need.
    HANDLE hDumping = OpenThread(THREAD_SUSPEND_RESUME, FALSE, g_dwDumpingThreadId);
    if (hDumping != NULL)
        SuspendThread(hDumping);
    WriteOwnDump(g_hDumpFile, g_pPointers, g_dwFaultThreadId);
    CloseHandle(g_hDumpFile);
    if (hDumping != NULL) {
        ResumeThread(hDumping);
        CloseHandle(hDumping);
    }
    if (!g_bOnWriterThread)
        return FALSE;
    SetEvent(g_hWriterDumpDone);
    return TRUE;
}
