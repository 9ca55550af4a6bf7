#include "CrashHandlers.h"

#include "AbandonedProcess.h"
#include "CppExceptionNote.h"
#include "CrashReport.h"
#include "CrashTrace.h"
#include "Deadline.h"
#include "DumpStage.h"
#include "KeptCrash.h"
#include "MsvcExceptionNote.h"
#include "NtFiles.h"
#include "ProgramFilter.h"
#include "ReportInputs.h"
#include "ReportOnce.h"
#include "SehGuard.h"
#include "VectoredCatch.h"
#include "WriterThread.h"

#include <exception>

#include <signal.h>

namespace {

// The code the platform's runtime raises for abort().
const DWORD kFatalAppExitCode = 0x40000015;
const int kNoteSize = 1024;

LONG g_bInstalled;
BOOL g_bWriterStarted;

// Wine's RaiseException stores the selectors with 16-bit moves, so the upper halves of
// those context fields hold whatever the stack held; Windows zero-extends them.
void ClearSelectorUpperHalves(CONTEXT* pContext)
{
    pContext->SegCs &= 0xFFFF;
    pContext->SegSs &= 0xFFFF;
    pContext->SegDs &= 0xFFFF;
    pContext->SegEs &= 0xFFFF;
    pContext->SegFs &= 0xFFFF;
    pContext->SegGs &= 0xFFFF;
}

// Raises the code right here, so that the report shows this thread's registers with the
// frames that led here still on its stack, and writes the report in the raise's filter.
// Ends the process once a report is written; otherwise (a debugger attached, the report
// taken before) the exception goes on outward like any other.
void RaiseAndReport(DWORD dwCode, LPCSTR pszLocation, LPCSTR pszNote)
{
    SehTryExcept([&] { RaiseException(dwCode, EXCEPTION_NONCONTINUABLE, 0, NULL); },
                 [&](EXCEPTION_POINTERS* pPointers) {
                     ClearSelectorUpperHalves(pPointers->ContextRecord);
                     int nVerdict = WriteFaultReport(pPointers, pszLocation, CurrentThreadOrigin(pszNote));
                     EndProcessIfReported(nVerdict);
                     return nVerdict;
                 },
                 [] { EndProcessAfterReport(); });
}

#ifdef _WIN64
// A GCC throw that no frame took names its type, as a terminate's report does. A frame
// of its own, so that no other report's stack holds the note.
__attribute__((noinline)) int WriteGccThrowReport(EXCEPTION_POINTERS* pPointers, LPCSTR pszLocation)
{
    char szNote[kNoteSize];
    FormatGccThrowNote(pPointers->ExceptionRecord, szNote, kNoteSize);
    return WriteFaultReport(pPointers, pszLocation, CurrentThreadOrigin(szNote[0] != '\0' ? szNote : NULL));
}
#endif

}  // namespace

int WriteCaughtReport(EXCEPTION_POINTERS* pPointers, LPCSTR pszLocation)
{
#ifdef _WIN64
    if (pPointers->ExceptionRecord->ExceptionCode == kGccThrowCode)
        return WriteGccThrowReport(pPointers, pszLocation);
#endif
    return WriteCrashReport(pPointers, pszLocation);
}

namespace {

// The program's own filter, set after ours, decides first: what it repairs goes on. Its
// faults and those it declines keep the vectored handler's line, which reported them
// before ours was kept in place.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pPointers)
{
    if (IsAskingProgramFilter())
        return EXCEPTION_CONTINUE_SEARCH;
    LPCSTR pszLocation = ProgramSetFilter() ? CRASH_VECTORED_LOCATION : CRASH_UNHANDLED_LOCATION;
    if (ProgramFilterRepairs(pPointers, pszLocation))
        return EXCEPTION_CONTINUE_EXECUTION;
    EndProcessIfReported(WriteCaughtReport(pPointers, pszLocation));
    return EXCEPTION_CONTINUE_SEARCH;
}

void OnTerminate()
{
    char szNote[kNoteSize];
    FormatCppExceptionNote(szNote, kNoteSize);
    if (szNote[0] != '\0')
        RaiseAndReport(kMsvcExceptionCode, CRASH_TERMINATE_LOCATION, szNote);
    else
        RaiseAndReport(kFatalAppExitCode, CRASH_TERMINATE_LOCATION, NULL);
    // A terminate handler must not return.
    EndProcessAfterReport();
}

void OnAbortSignal(int)
{
    RaiseAndReport(kFatalAppExitCode, CRASH_ABORT_LOCATION, NULL);
    EndProcessAfterReport();
}

// Under the loader lock, some calls of the crash path block on their first use in the
// process and never after: each is made once here.
void MakeFirstUses()
{
    char szText[32];
    wsprintfA(szText, "%08x %s", 0, "");
    // The null device: no file is made before a report.
    HANDLE hFile = CreateCrashFileNt(L"\\??\\NUL");
    if (hFile != INVALID_HANDLE_VALUE)
        CloseHandle(hFile);
    MEMORY_BASIC_INFORMATION memory;
    VirtualQuery(szText, &memory, sizeof(memory));
    FILETIME ftNow;
    FILETIME ftLocal;
    GetSystemTimeAsFileTime(&ftNow);
    FileTimeToLocalFileTime(&ftNow, &ftLocal);
    WORD wDate;
    WORD wTime;
    FileTimeToDosDateTime(&ftLocal, &wDate, &wTime);
    MEMORYSTATUSEX memoryStatus;
    memoryStatus.dwLength = sizeof(memoryStatus);
    GlobalMemoryStatusEx(&memoryStatus);
}

// Windows swallows faults in timer callbacks and, on 64-bit systems, in callbacks from
// the kernel; such faults must reach the handlers. Wine refuses the first switch (error
// 87) and has no second; the program goes on either way.
void StopPlatformSwallowingFaults()
{
    const int kTimerProcExceptionSuppression = 7;  // UOI_TIMERPROC_EXCEPTION_SUPPRESSION
    BOOL bSuppress = FALSE;
    SetUserObjectInformationW(GetCurrentProcess(), kTimerProcExceptionSuppression, &bSuppress, sizeof(bSuppress));

    const DWORD kCallbackFilterEnabled = 0x1;  // PROCESS_CALLBACK_FILTER_ENABLED
    typedef BOOL(WINAPI * GetPolicyFn)(LPDWORD);
    typedef BOOL(WINAPI * SetPolicyFn)(DWORD);
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    if (hKernel == NULL)
        return;
    GetPolicyFn pfnGet = reinterpret_cast<GetPolicyFn>(
        reinterpret_cast<void*>(GetProcAddress(hKernel, "GetProcessUserModeExceptionPolicy")));
    SetPolicyFn pfnSet = reinterpret_cast<SetPolicyFn>(
        reinterpret_cast<void*>(GetProcAddress(hKernel, "SetProcessUserModeExceptionPolicy")));
    DWORD dwFlags = 0;
    if (pfnGet != NULL && pfnSet != NULL && pfnGet(&dwFlags))
        pfnSet(dwFlags & ~kCallbackFilterEnabled);
}

}  // namespace

BOOL InstallCrashHandlers()
{
    if (InterlockedExchange(&g_bInstalled, 1) != 0)
        return g_bWriterStarted;
    PrepareReportWait();
    GatherReportInputs();
    // Here, not on the crash path: a program whose reporter never runs keeps a bounded store.
    PruneKeptCrashes();
    PrepareReporterFromInputs();
    PrepareCrashTrace();
    MakeFirstUses();
    PrepareDumpStage();
    StopPlatformSwallowingFaults();
    // Both threads start at once; each takes a few milliseconds to run under Wine.
    StartWriterThread();
    PrepareAbandonCheck();
    StartDeadlineWatch();
    g_bWriterStarted = WaitForWriterThread();
    WaitForDeadlineWatch();
    KeepOwnFilter(OnUnhandledException);
    // For the faults that filter never sees; the filter stays the first choice.
    PrepareVectoredCatch();
    AddVectoredCatch();
    std::set_terminate(OnTerminate);
    signal(SIGABRT, OnAbortSignal);
    return g_bWriterStarted;
}
