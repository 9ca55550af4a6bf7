#include "ReportOnce.h"

namespace {

// 1 while a report is still allowed; taken with one interlocked exchange.
LONG g_bReportAllowed = 1;
DWORD g_dwClaimant;
LONG g_bReportWritten;
HANDLE g_hReportFinished;  // manual reset: every waiting thread goes on

}  // namespace

BOOL PrepareReportWait()
{
    if (g_hReportFinished == NULL)
        g_hReportFinished = CreateEventA(NULL, TRUE, FALSE, NULL);
    return g_hReportFinished != NULL;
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
    if (g_hReportFinished != NULL)
        SetEvent(g_hReportFinished);
}

BOOL WaitForClaimedReport()
{
    // The claimant faulting again inside its own report must not wait for itself.
    if (g_hReportFinished == NULL || g_dwClaimant == GetCurrentThreadId())
        return FALSE;
    WaitForSingleObject(g_hReportFinished, INFINITE);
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
