#include "HostDeaths.h"

#include "FaultInstructions.h"
#include "HostRecords.h"
#include "ImportHook.h"

#include <windows.h>

#include <process.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <stdexcept>
#include <thread>

// Outside the unnamed namespace, so that the compiler can't know every overrider and
// turn the call into a direct one. The object under construction is reached through a
// pointer it can't see through: its call reaches the pure entry of the base's table.
struct PureBase;
PureBase* volatile g_pUnderConstruction;

struct PureBase {
    PureBase();
    virtual ~PureBase() {}
    virtual void Pure() = 0;
};

__attribute__((noinline)) void CallPureOfObjectUnderConstruction()
{
    g_pUnderConstruction->Pure();
}

PureBase::PureBase()
{
    g_pUnderConstruction = this;
    CallPureOfObjectUnderConstruction();
}

struct PureDerived : PureBase {
    void Pure() override { RecordEvent("PureDerived::Pure"); }
};

namespace {

DWORD WINAPI WriteThroughNullInThread(LPVOID)
{
    RecordFaultingThread();
    RecordFault(WriteThroughPointerFault, 16);
    WriteThroughPointer(NULL);
    return 0;
}

unsigned __stdcall WriteThroughNullInBeginThread(void* p)
{
    return WriteThroughNullInThread(p);
}

// The second fault of DieTwiceAtOnce: started from the writer's first trace, and seen
// when it waits in the crash handlers for the first report.
HANDLE g_hSecondThread;
HANDLE g_hSecondWaits;
decltype(&OutputDebugStringA) g_pfnOutputDebugStringA;
decltype(&WaitForSingleObject) g_pfnWaitForSingleObject;
DWORD g_dwSecondThreadId;

DWORD WINAPI SecondFault(LPVOID)
{
    WriteThroughPointer(NULL);
    return 0;
}

DWORD WINAPI WaitNotingTheSecondThread(HANDLE hObject, DWORD dwMilliseconds)
{
    if (GetCurrentThreadId() == g_dwSecondThreadId)
        SetEvent(g_hSecondWaits);
    return g_pfnWaitForSingleObject(hObject, dwMilliseconds);
}

// Also writes each trace with its thread's id to "<own exe path>.traces".
void WINAPI StartSecondFaultAtFirstTrace(LPCSTR pszText)
{
    g_pfnOutputDebugStringA(pszText);
    char szLine[256];
    wsprintfA(szLine, "%lu %s", GetCurrentThreadId(), pszText);
    for (int n = lstrlenA(szLine); n > 0 && (szLine[n - 1] == '\n' || szLine[n - 1] == '\r'); --n)
        szLine[n - 1] = '\0';
    AppendLine(".traces", szLine);
    if (g_hSecondThread != NULL || lstrcmpA(pszText, "Brakmoor: Exception caught.\n") != 0)
        return;
    g_hSecondThread = CreateThread(NULL, 0, SecondFault, NULL, CREATE_SUSPENDED, &g_dwSecondThreadId);
    wsprintfA(szLine, "second %lu", g_dwSecondThreadId);
    AppendLine(".traces", szLine);
    ResumeThread(g_hSecondThread);
    // Bounded only so that a broken handler shows as a wrong report, not as a hang.
    g_pfnWaitForSingleObject(g_hSecondWaits, 30000);
}

}  // namespace

void DieInCreatedThread()
{
    HANDLE hThread = CreateThread(NULL, 0, WriteThroughNullInThread, NULL, 0, NULL);
    WaitForSingleObject(hThread, INFINITE);
}

// A fault in compiled code, with its unwind rules (the fault instructions have none), so
// that every walker can step from it to the thread's start. Outside the anonymous
// namespace: its debug information then carries the linkage names, which every reader
// shows alike.
char* volatile g_pNowhere = nullptr;  // read at run time: the compiler can't drop the write

__attribute__((noinline)) void WriteThroughNullFromCode()
{
    *g_pNowhere = 0;
}

DWORD WINAPI WriteThroughNullFromCodeInThread(void*)
{
    RecordFaultingThread();
    WriteThroughNullFromCode();
    return 0;
}

void DieInCreatedThreadInCode()
{
    HANDLE hThread = CreateThread(NULL, 0, WriteThroughNullFromCodeInThread, NULL, 0, NULL);
    WaitForSingleObject(hThread, INFINITE);
}

void DieInBeginThreadEx()
{
    HANDLE hThread =
        reinterpret_cast<HANDLE>(_beginthreadex(NULL, 0, WriteThroughNullInBeginThread, NULL, 0, NULL));
    WaitForSingleObject(hThread, INFINITE);
}

void DieOfUncaughtException()
{
    RecordFaultingThread();
    throw std::runtime_error("boom");
}

// A thread of the platform's whose code throws: no frame of the runtime's lies outside it.
DWORD WINAPI ThrowInThread(void*)
{
    RecordFaultingThread();
    throw std::runtime_error("boom");
}

void DieOfUncaughtInCreatedThread()
{
    HANDLE hThread = CreateThread(NULL, 0, ThrowInThread, NULL, 0, NULL);
    WaitForSingleObject(hThread, INFINITE);
}

void DieOfUncaughtInt()
{
    RecordFaultingThread();
    throw 42;
}

void DieOfUncaughtInStdThread()
{
    std::thread thread([] {
        RecordFaultingThread();
        throw std::logic_error("thread\tboom");
    });
    thread.join();
}

void DieOfAbort()
{
    RecordFaultingThread();
    abort();
}

void DieOfTerminate()
{
    RecordFaultingThread();
    std::terminate();
}

void DieOfPureVirtualCall()
{
    RecordFaultingThread();
    PureDerived derived;
}

void DieOfStackOverflow()
{
    RecordFaultingThread();
    OverflowTheStack();
}

void DieAfterHeapOverrun()
{
    RecordFaultingThread();
    char* pBlock = static_cast<char*>(malloc(16));
    memset(pBlock, 0x5a, 256);
    RecordFault(WriteThroughPointerFault, 16);
    WriteThroughPointer(NULL);
}

void DieTwiceAtOnce()
{
    g_hSecondWaits = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_pfnOutputDebugStringA =
        testsupport::HookImportForGood("kernel32.dll", "OutputDebugStringA", &StartSecondFaultAtFirstTrace);
    g_pfnWaitForSingleObject =
        testsupport::HookImportForGood("kernel32.dll", "WaitForSingleObject", &WaitNotingTheSecondThread);
    RecordFaultingThread();
    RecordFault(WriteThroughPointerFault, 16);
    WriteThroughPointer(NULL);
}
