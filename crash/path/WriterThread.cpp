#include "WriterThread.h"

#include "CrashThread.h"


namespace {

// The report needs far less; the reserve is committed only as it is used.
const SIZE_T kWriterStackReserve = 512 * 1024;

HANDLE g_hJob;      // auto reset: a job was filled in below
HANDLE g_hRunning;  // the thread was made; signalled once it runs
DWORD g_dwWriterThreadId;
BOOL g_bWriterReady;
LONG g_bJobTaken;  // one job for the life of the process: there is one report

WriterJob g_pfnJob;
void* g_pJobContext;

DWORD WINAPI RunWriterThread(LPVOID pRunning)
{
    SetEvent(static_cast<HANDLE>(pRunning));
    for (;;) {
        if (WaitForSingleObject(g_hJob, INFINITE) == WAIT_OBJECT_0)
            g_pfnJob(g_pJobContext);
    }
}

}  // namespace

BOOL StartWriterThread()
{
    if (g_hRunning != NULL)
        return TRUE;
    g_hJob = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (g_hJob == NULL)
        return FALSE;
    g_hRunning = StartCrashThread(RunWriterThread, kWriterStackReserve, &g_dwWriterThreadId);
    return g_hRunning != NULL;
}

BOOL WaitForWriterThread()
{
    g_bWriterReady = WaitUntilCrashThreadRuns(g_hRunning);
    return g_bWriterReady;
}

BOOL IsWriterThreadReady()
{
    return g_bWriterReady && GetCurrentThreadId() != g_dwWriterThreadId;
}

BOOL IsWriterThread()
{
    return g_bWriterReady && GetCurrentThreadId() == g_dwWriterThreadId;
}

BOOL StartWriterJob(WriterJob pfnJob, void* pContext)
{
    if (!IsWriterThreadReady() || InterlockedExchange(&g_bJobTaken, 1) != 0)
        return FALSE;
    g_pfnJob = pfnJob;
    g_pJobContext = pContext;
    SetEvent(g_hJob);
    return TRUE;
}
