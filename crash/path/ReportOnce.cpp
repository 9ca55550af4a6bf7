#include "ReportOnce.h"

#include "WriterThread.h"

namespace {

// 1 while a report is still allowed; taken with one interlocked exchange.
LONG g_bReportAllowed = 1;
DWORD g_dwClaimant;
LONG g_bReportFinished;
LONG g_bReportWritten;
LONG g_bShuttingDown;
HANDLE g_hReportFinished;  // manual reset: every waiting thread goes on

}  // namespace

BOOL PrepareReportWait()
{
    if (g_hReportFinished == NULL)
        g_hReportFinished = CreateEventA(NULL, TRUE, FALSE, NULL);
    return g_hReportFinished != NULL;
}

HANDLE FinishedReportEvent()
{
    return g_hReportFinished;
}

BOOL ClaimReport()
{
    if (InterlockedExchange(&g_bReportAllowed, 0) == 0)
        return FALSE;
    g_dwClaimant = GetCurrentThreadId();
    return TRUE;
}

void FinishReport(BOOL bWritten)
{
    InterlockedExchange(&g_bReportWritten, bWritten ? 1 : 0);
    InterlockedExchange(&g_bReportFinished, 1);
    if (g_hReportFinished != NULL)
        SetEvent(g_hReportFinished);
}

BOOL IsReportingThread()
{
    if (g_bReportAllowed)
        return FALSE;
    return IsWriterThread() || (g_dwClaimant == GetCurrentThreadId() && !g_bReportFinished);
}

void BeginShutdownAfterReport()
{
    InterlockedExchange(&g_bShuttingDown, 1);
}

BOOL WaitForClaimedReport()
{
    if (g_bShuttingDown && g_bReportWritten)
        return TRUE;
    // The claimant faulting again after its own report must not wait for itself.
    if (g_hReportFinished == NULL || g_dwClaimant == GetCurrentThreadId())
        return FALSE;
    // A report past every bound is stuck: the process ends all the same.
    if (WaitForSingleObject(g_hReportFinished, kClaimedReportWaitMs) != WAIT_OBJECT_0)
        return TRUE;
    return g_bReportWritten != 0;
}

void EndProcessAfterReport()
{
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(-1));
}

void EndProcessIfReported(int nVerdict)
{
    if (nVerdict == EXCEPTION_EXECUTE_HANDLER || WaitForClaimedReport())
        EndProcessAfterReport();
}
