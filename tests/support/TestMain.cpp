// The test programs' own main, in place of gtest_main. GoogleTest's Windows threading
// starts a watcher thread for each thread at its first SCOPED_TRACE or failure. Under
// Wine 8.0 a process that ends while one of its threads is still being started dies
// with SIGSEGV instead of its exit code, and a test reaching its first trace just before
// the program ends sets that off. So the main thread's watcher is started here, before
// the first test, and the program goes on only once that thread is seen running.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

namespace {

const DWORD kThreadStartTimeoutMs = 10000;

// Counts the threads that attached to this process. Wine sends the thread-attach
// notification from inside the new thread once it has set the thread up, so a thread
// counted here is past the dangerous part of its start.
volatile LONG g_nAttachedThreads;
HANDLE g_hThreadAttached;

void NTAPI OnThreadEvent(PVOID, DWORD dwReason, PVOID)
{
    if (dwReason != DLL_THREAD_ATTACH)
        return;
    InterlockedIncrement(&g_nAttachedThreads);
    if (g_hThreadAttached != NULL)
        SetEvent(g_hThreadAttached);
}

// True once a thread has attached after nBefore threads had, within the time.
bool WaitForThreadAttach(LONG nBefore, DWORD dwTimeoutMs)
{
    DWORD dwStart = GetTickCount();
    while (InterlockedCompareExchange(&g_nAttachedThreads, 0, 0) <= nBefore) {
        DWORD dwWaited = GetTickCount() - dwStart;
        if (dwWaited >= dwTimeoutMs)
            return false;
        WaitForSingleObject(g_hThreadAttached, dwTimeoutMs - dwWaited);
    }
    return true;
}

}  // namespace

// Between the runtime's __xl_a and __xl_z: the loader calls it on every thread attach.
extern "C" __attribute__((section(".CRT$XLT"), used))
const PIMAGE_TLS_CALLBACK g_pTestMainThreadCallback = OnThreadEvent;

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    g_hThreadAttached = CreateEventA(NULL, FALSE, FALSE, NULL);
    LONG nBefore = InterlockedCompareExchange(&g_nAttachedThreads, 0, 0);
    {
        // The first trace on this thread makes GoogleTest start the thread's watcher.
        testing::ScopedTrace startWatcher(__FILE__, __LINE__, "starting GoogleTest's thread watcher");
    }
    if (!WaitForThreadAttach(nBefore, kThreadStartTimeoutMs)) {
        fprintf(stderr, "test main: GoogleTest's watcher thread was not running after %lu ms\n",
                kThreadStartTimeoutMs);
        return 1;
    }
    return RUN_ALL_TESTS();
}
