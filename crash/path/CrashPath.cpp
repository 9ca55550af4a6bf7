// The crash path's conductor: the claim on the one report, the hand-over of an overflow
// to the writer thread, the deadline of each stage, the text, the dump, the reporter and
// the verdict that ends the process.
#include "CrashReport.h"

#include "CrashTrace.h"
#include "Deadline.h"
#include "DumpStage.h"
#include "ReportOnce.h"
#include "ReportSteps.h"
#include "SehGuard.h"
#include "StackSection.h"
#include "WriterThread.h"

namespace {

// The overflowed thread's fault, for the writer thread.
struct HandedOverFault {
    EXCEPTION_POINTERS* pPointers;
    LPCSTR pszLocation;
    FaultOrigin origin;
};

HandedOverFault g_handedOver;

// A later fault while this thread reports, in the report itself or in the dump's or the
// reporter's platform code: what was written stays, and the process ends here rather
// than in the platform's handling.
int OnReportTaken()
{
    if (IsReportingThread()) {
        KeepTextReportWritten();
        EndProcessAfterReport();
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// A fault in the dump or the reporter's start (a broken heap faults there) ends that step
// only: the text is written, and the step after it is still tried.
template <class Step>
void RunStepGuarded(Step step)
{
    SehTryExcept(step, SehAcceptAll, [] {});
}

// The watch thread's fallback for a text report past its bound: what it holds so far is
// written out, and the process ends.
void KeepTextAndEnd()
{
    KeepTextReportWritten();
    EndProcessAfterReport();
}

// On the writer thread, for a dump that did not end in time: the faulting thread is
// still in it, so the reporter is started from here and the process ends.
void StartReporterAndEnd(void*)
{
    RunStepGuarded([] { StartReporter(); });
    EndProcessAfterReport();
}

// The watch thread's fallback for a dump past its bound. Without the writer thread (an
// overflow's report is its one job) the process ends at once.
void StartReporterInsteadOfDump()
{
    ArmDeadline(kReporterBoundMs);
    if (!StartWriterJob(StartReporterAndEnd, NULL))
        EndProcessAfterReport();
}

// The watch thread's fallback for a dump past its bound: the own dump in its place,
// then the reporter from the thread that can still start it.
void TakeOverDump()
{
    if (!TakeOverStalledDump())
        StartReporterInsteadOfDump();
}

int WriteClaimedReport(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation, const FaultOrigin& origin)
{
    // Armed before the first trace: a trace may wait for a debug-output monitor.
    ArmDeadline(kTextReportBoundMs, KeepTextAndEnd);
    TraceCrashPath("Brakmoor: Exception caught.\n");
    if (!WriteTextReport(pExceptionPointers, pszLocation, origin)) {
        TraceCrashPath("Brakmoor: Error creating exception report\r\n");
        DisarmDeadline();
        FinishReport(FALSE);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    ArmDeadline(kDumpBoundMs, TakeOverDump, IsDumpProgressing);
    RunStepGuarded([&] { WriteDumpFile(pExceptionPointers, origin.dwThreadId); });

    if (IsDebuggerPresent()) {
        DisarmDeadline();
        FinishReport(FALSE);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    ArmDeadline(kReporterBoundMs);
    RunStepGuarded([] { StartReporter(); });
    // The caller ends the process now, or shuts the program down under a deadline of its
    // own; a program that goes on after its own guard took the report has none.
    DisarmDeadline();
    FinishReport(TRUE);
    return EXCEPTION_EXECUTE_HANDLER;
}

// On the writer thread. The overflowed thread has no stack to unwind on or to shut the
// program down with: the process ends here, the faulting thread still waiting.
void WriteHandedOverReport(void* pContext)
{
    const HandedOverFault* pFault = static_cast<const HandedOverFault*>(pContext);
    if (WriteClaimedReport(pFault->pPointers, pFault->pszLocation, pFault->origin) == EXCEPTION_EXECUTE_HANDLER)
        EndProcessAfterReport();
}

// Uses hardly any stack: no buffers, no formatting. Returns only when no report was
// written (a debugger attached); the watch thread bounds the writer's stages.
int HandOverToWriterThread(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation)
{
    if (!ClaimReport())
        return OnReportTaken();
    g_handedOver.pPointers = pExceptionPointers;
    g_handedOver.pszLocation = pszLocation;
    g_handedOver.origin.dwThreadId = GetCurrentThreadId();
    g_handedOver.origin.nStackBase = CurrentStackBase();
    g_handedOver.origin.pszNote = NULL;
    if (!StartWriterJob(WriteHandedOverReport, &g_handedOver))
        return WriteClaimedReport(pExceptionPointers, pszLocation, g_handedOver.origin);
    // Bounded also when no watch thread could be made.
    if (WaitForSingleObject(FinishedReportEvent(), kClaimedReportWaitMs) != WAIT_OBJECT_0)
        EndProcessAfterReport();
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

FaultOrigin CurrentThreadOrigin(LPCSTR pszNote)
{
    FaultOrigin origin = {GetCurrentThreadId(), CurrentStackBase(), pszNote};
    return origin;
}

// No heap here: the heap may be what is broken. Every buffer lives in a frame or was
// gathered at install. Never inlined, so that its frame is not made on the way to an
// overflow's hand-over.
__attribute__((noinline)) int WriteFaultReport(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation,
                                               const FaultOrigin& origin)
{
    if (!ClaimReport())
        return OnReportTaken();
    return WriteClaimedReport(pExceptionPointers, pszLocation, origin);
}

// Kept small: on an overflowed stack this frame and the hand-over's are all there is room for.
int WriteCrashReport(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation)
{
    if (pExceptionPointers->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW && IsWriterThreadReady())
        return HandOverToWriterThread(pExceptionPointers, pszLocation);
    return WriteFaultReport(pExceptionPointers, pszLocation, CurrentThreadOrigin(NULL));
}
