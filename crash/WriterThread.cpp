#include "WriterThread.h"

#include "CrashReport.h"
#include "ReportOnce.h"
#include "StackSection.h"

namespace {

// The report needs far less; the reserve is committed only as it is used.
const SIZE_T kWriterStackReserve = 512 * 1024;

HANDLE g_hHandOver;    // auto reset: a faulting thread has filled in the fault below
HANDLE g_hHandedBack;  // auto reset: the writer runs, and later: the verdict is there
DWORD g_dwWriterThreadId;
BOOL g_bWriterReady;
LONG g_bHandOverBusy;  // one hand-over at a time

EXCEPTION_POINTERS* g_pPointers;
LPCSTR g_pszLocation;
FaultOrigin g_origin;
int g_nVerdict;

DWORD WINAPI RunWriterThread(LPVOID)
{
    SetEvent(g_hHandedBack);
    for (;;) {
        WaitForSingleObject(g_hHandOver, INFINITE);
        int nVerdict = WriteFaultReport(g_pPointers, g_pszLocation, g_origin);
        // The overflowed thread has no stack to unwind on or to shut the program down
        // with: the process ends here, the faulting thread still waiting.
        if (nVerdict == EXCEPTION_EXECUTE_HANDLER)
            EndProcessAfterReport();
        g_nVerdict = nVerdict;
        SetEvent(g_hHandedBack);
    }
}

}  // namespace

BOOL StartWriterThread()
{
    if (g_bWriterReady)
        return TRUE;
    g_hHandOver = CreateEventA(NULL, FALSE, FALSE, NULL);
    g_hHandedBack = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (g_hHandOver == NULL || g_hHandedBack == NULL)
        return FALSE;
    HANDLE hThread = CreateThread(NULL, kWriterStackReserve, RunWriterThread, NULL, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                  &g_dwWriterThreadId);
    if (hThread == NULL)
        return FALSE;
    // Wine kills a process with SIGSEGV when it ends while one of its threads is still
    // being started: go on only once the thread runs.
    WaitForSingleObject(g_hHandedBack, INFINITE);
    CloseHandle(hThread);
    g_bWriterReady = TRUE;
    return TRUE;
}

BOOL IsWriterThreadReady()
{
    return g_bWriterReady && GetCurrentThreadId() != g_dwWriterThreadId;
}

int HandOverToWriterThread(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation)
{
    // A second overflow while the first is being written: its report is taken anyway.
    if (InterlockedExchange(&g_bHandOverBusy, 1) != 0)
        return EXCEPTION_CONTINUE_SEARCH;
    g_pPointers = pExceptionPointers;
    g_pszLocation = pszLocation;
    g_origin.dwThreadId = GetCurrentThreadId();
    g_origin.nStackBase = CurrentStackBase();
    g_origin.pszNote = NULL;
    SignalObjectAndWait(g_hHandOver, g_hHandedBack, INFINITE, FALSE);
    int nVerdict = g_nVerdict;
    InterlockedExchange(&g_bHandOverBusy, 0);
    return nVerdict;
}
