#include "CrashHandlers.h"

#include "CppExceptionNote.h"
#include "CrashReport.h"
#include "ReportOnce.h"
#include "SehGuard.h"
#include "WriterThread.h"

#include <exception>

#include <signal.h>

namespace {

// The code of the platform's C++ exceptions, and the one its runtime raises for abort().
const DWORD kCppExceptionCode = 0xE06D7363;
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

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pPointers)
{
    EndProcessIfReported(WriteCrashReport(pPointers, CRASH_UNHANDLED_LOCATION));
    return EXCEPTION_CONTINUE_SEARCH;
}

void OnTerminate()
{
    char szNote[kNoteSize];
    FormatCppExceptionNote(szNote, kNoteSize);
    if (szNote[0] != '\0')
        RaiseAndReport(kCppExceptionCode, CRASH_TERMINATE_LOCATION, szNote);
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

}  // namespace

BOOL InstallCrashHandlers()
{
    if (InterlockedExchange(&g_bInstalled, 1) != 0)
        return g_bWriterStarted;
    PrepareReportWait();
    g_bWriterStarted = StartWriterThread();
    SetUnhandledExceptionFilter(OnUnhandledException);
    std::set_terminate(OnTerminate);
    signal(SIGABRT, OnAbortSignal);
    return g_bWriterStarted;
}
