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
#include "ThreadBlock.h"
#include "OwnDump.h"
#include "ReportInputs.h"
#include "ReportSteps.h"
#include "SehGuard.h"
#include "ThreadWaits.h"
#include "WriterThread.h"

#include <dbghelp.h>

namespace {

// The dump's progress is looked at each kDumpBoundMs. A writer that stands in a wait
// and has used no processor time for this long waits for another thread (a lock held
// at the fault): no healthy writer waits that long.
const DWORD kWaitingStallMs = 300;
// One that has used none for this long, wherever it stands, is taken for stuck too. A
// second alone may be a busy machine's (a thread kept waiting for the processor or for
// the wineserver).
const DWORD kIdleStallMs = 2000;

// Wine's dbghelp overflows a stack with 16-24 KB left; this leaves it ample room.
const DWORD kPlatformDumpStack = 128 * 1024;

enum DumpState { kNoDump, kPlatformWriting, kPlatformDone, kOwnWriting, kTakenOver };

LONG g_nState;
HANDLE g_hDumpFile = INVALID_HANDLE_VALUE;
EXCEPTION_POINTERS* g_pPointers;
DWORD g_dwFaultThreadId;
// The thread in the platform's writer, when it began, the processor time it had used
// when its progress was last looked at, when that last grew, and since when the thread
// has been seen in a wait without any.
DWORD g_dwDumpingThreadId;
DWORD g_dwDumpStartTick;
ULONGLONG g_nDumpCpuTime;
DWORD g_dwDumpBusyTick;
BOOL g_bDumpWaiting;
DWORD g_dwDumpWaitingTick;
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

// The bytes of stack below this frame, down to the reserve's lowest address
// (the thread information block's DeallocationStack).
ULONG_PTR StackLeft()
{
    ULONG_PTR nBottom = ReadThreadBlock(kTebDeallocationStack);
    ULONG_PTR nHere = reinterpret_cast<ULONG_PTR>(&nBottom);
    return nHere > nBottom ? nHere - nBottom : 0;
}

// The platform's writer leaves out the crash path's own threads (which only wait, and
// of which it would give the writing one the fault's registers) and keeps no code around
// any thread's instruction pointer: threads waiting at one address would give the same
// range twice, which a minidump processor refuses, and the faulting thread's window would
// lie where it waits when another thread writes. The mending adds the fault's own.
BOOL CALLBACK ChooseDumpContents(PVOID, const PMINIDUMP_CALLBACK_INPUT pInput, PMINIDUMP_CALLBACK_OUTPUT pOutput)
{
    switch (pInput->CallbackType) {
    case IncludeThreadCallback:
        return !IsCrashPathThread(pInput->IncludeThread.ThreadId) || pInput->IncludeThread.ThreadId == g_dwFaultThreadId;
    case ThreadCallback:
        if (IsCrashPathThread(pInput->Thread.ThreadId) && pInput->Thread.ThreadId != g_dwFaultThreadId)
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
    g_nDumpCpuTime = ThreadCpuTime(GetCurrentThreadId());
    g_dwDumpingThreadId = GetCurrentThreadId();
    g_dwDumpBusyTick = GetTickCount();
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

void ResumeFaultingThread()
{
    HANDLE hFaulting = OpenThread(THREAD_SUSPEND_RESUME, FALSE, g_dwFaultThreadId);
    if (hFaulting == NULL)
        return;
    ResumeThread(hFaulting);
    CloseHandle(hFaulting);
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
    PrepareThreadWaits();
    PrepareOwnDump();
    if (g_hWriterDumpDone == NULL)
        g_hWriterDumpDone = CreateEventA(NULL, TRUE, FALSE, NULL);
}

void WriteDumpFile(EXCEPTION_POINTERS* pExceptionPointers, DWORD dwThreadId)
{
    // Looked at from here: a stage that does not even begin its dump is given up too.
    g_dwDumpStartTick = GetTickCount();
    g_dwDumpBusyTick = g_dwDumpStartTick;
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
    DWORD dwNow = GetTickCount();
    ULONGLONG nTime = ThreadCpuTime(g_dwDumpingThreadId);
    BOOL bUsedProcessor = nTime > g_nDumpCpuTime;
    g_nDumpCpuTime = nTime;
    if (bUsedProcessor)
        g_dwDumpBusyTick = dwNow;
    BOOL bWaiting = !bUsedProcessor && IsThreadInWait(g_dwDumpingThreadId);
    if (bWaiting && !g_bDumpWaiting)
        g_dwDumpWaitingTick = dwNow;
    g_bDumpWaiting = bWaiting;
    if (bWaiting && dwNow - g_dwDumpWaitingTick >= kWaitingStallMs)
        return FALSE;
    return dwNow - g_dwDumpBusyTick < kIdleStallMs && dwNow - g_dwDumpStartTick < kDumpLongestMs;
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
    // A fault in it ends the own dump only, and may leave the threads it stopped stopped.
    BOOL bFaulted = FALSE;
    SehTryExcept([] { WriteOwnDump(g_hDumpFile, g_pPointers, g_dwFaultThreadId); }, SehAcceptAll,
                 [&] { bFaulted = TRUE; });
    CloseHandle(g_hDumpFile);
    if (hDumping != NULL) {
        ResumeThread(hDumping);
        CloseHandle(hDumping);
    }
    if (!g_bOnWriterThread)
        return FALSE;
    // The faulting thread waits for the writer thread's dump, and starts the reporter: the
    // own dump stopped it once at most (a thread that runs is not changed by this).
    if (bFaulted)
        ResumeFaultingThread();
    SetEvent(g_hWriterDumpDone);
    return TRUE;
}
