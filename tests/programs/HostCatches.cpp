#include "HostCatches.h"

#include "ContextRegisters.h"
#include "FaultInstructions.h"
#include "HostDeaths.h"
#include "HostRecords.h"
#include "SehGuard.h"

#include "ContextRegisters.h"
#include "ThreadBlock.h"

#include <windows.h>

namespace {

const UINT kFaultMessage = WM_USER + 1;
const DWORD kGoOnWaitMs = 10000;
const char kWindowClass[] = "HostCatchesWindow";

LONG WINAPI TheirFilter(EXCEPTION_POINTERS*)
{
    RecordEvent("their filter");
    return EXCEPTION_CONTINUE_SEARCH;
}

void Fault()
{
    RecordFaultingThread();
    RecordFault(WriteThroughPointerFault, 16);
    WriteThroughPointer(NULL);
}

LRESULT CALLBACK FaultingWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // A creation faults only if MakeWindow got a non-null pointer, which arrives here as
    // lpCreateParams; with NULL the window is created normally and waits for kFaultMessage.
    if (uMsg == kFaultMessage || (uMsg == WM_CREATE && GetWindowLongPtrA(hWnd, GWLP_USERDATA) == 0 &&
                                  reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams != NULL))
        Fault();
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

HWND MakeWindow(void* pFaultInCreate)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = FaultingWindowProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, kWindowClass, "HostCatches", WS_OVERLAPPED, 0, 0, 100, 100, NULL, NULL,
                           GetModuleHandleA(NULL), pFaultInCreate);
}

// Dispatches the messages of this thread until the object is signalled or the wait ends.
void PumpUntil(HANDLE hObject)
{
    // The unsigned difference survives the tick counter's wrap: from 0xFFFFFF00 to 0x00000100 it
    // is 0x200, or 512 ms.
    DWORD dwStart = GetTickCount();
    while (GetTickCount() - dwStart < kGoOnWaitMs) {
        MSG msg;
        // PeekMessageA itself delivers messages sent from other threads, so kFaultMessage faults
        // inside it; a timer's procedure runs from DispatchMessageA.
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        // Without an object, WAIT_OBJECT_0 means a message came.
        DWORD dwObjects = hObject ? 1 : 0;
        // Waking every 100 ms keeps the deadline checked when no message comes. With an object, a
        // message gives WAIT_OBJECT_0 + 1 and the loop goes on.
        if (MsgWaitForMultipleObjects(dwObjects, &hObject, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0 && dwObjects)
            return;
    }
}

DWORD WINAPI SendFaultMessage(LPVOID pWindow)
{
    SendMessageA(static_cast<HWND>(pWindow), kFaultMessage, 0, 0);
    return 0;
}

void CALLBACK FaultingTimerProc(HWND, UINT, UINT_PTR idEvent, DWORD)
{
    KillTimer(NULL, idEvent);
    Fault();
}

// A write through a null pointer at the known instruction, repaired by pointing the
// pointer's register (eax, rax) at memory of its own.
char g_repairTarget[16];

BOOL RepairWrite(EXCEPTION_POINTERS* pPointers)
{
    if (pPointers->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION ||
        InstructionPointer(pPointers->ContextRecord) != reinterpret_cast<ULONG_PTR>(WriteThroughPointerFault))
        return FALSE;
#ifdef _WIN64
    pPointers->ContextRecord->Rax = reinterpret_cast<ULONG_PTR>(g_repairTarget);
#else
    pPointers->ContextRecord->Eax = reinterpret_cast<ULONG_PTR>(g_repairTarget);
#endif
    return TRUE;
}

LONG WINAPI RepairingHandler(EXCEPTION_POINTERS* pPointers)
{
    return RepairWrite(pPointers) ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI FaultingFilter(EXCEPTION_POINTERS*)
{
    RecordEvent("their filter");
    ReadThroughPointer(NULL);
    return EXCEPTION_CONTINUE_SEARCH;
}

// As a library that chains the filter it replaced.
LPTOP_LEVEL_EXCEPTION_FILTER g_pfnReplaced;

LONG WINAPI ChainingFilter(EXCEPTION_POINTERS* pPointers)
{
    RecordEvent("their filter");
    return g_pfnReplaced ? g_pfnReplaced(pPointers) : EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI TerminatingFilter(EXCEPTION_POINTERS*)
{
    RecordEvent("their filter");
    TerminateProcess(GetCurrentProcess(), 7);
    return EXCEPTION_CONTINUE_SEARCH;
}

// No re-entry guard: it faults again inside each dispatch of its own fault.
LONG WINAPI FaultingHandler(EXCEPTION_POINTERS*)
{
    ReadThroughPointer(NULL);
    return EXCEPTION_CONTINUE_SEARCH;
}

DWORD WINAPI WriteThroughNull(LPVOID)
{
    WriteThroughPointer(NULL);
    return 0;
}

void RunThreadToEnd(LPTHREAD_START_ROUTINE pfnRoutine)
{
    HANDLE hThread = CreateThread(NULL, 0, pfnRoutine, NULL, 0, NULL);
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
}

void WriteThroughNullInThread()
{
    RunThreadToEnd(WriteThroughNull);
}

DWORD WINAPI DeclineInGuard(LPVOID)
{
    RecordFaultingThread();
    RecordFault(WriteThroughPointerFault, 16);
    SehTryExcept([] { WriteThroughPointer(NULL); }, [](EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; },
                 [] {});
    return 0;
}

HANDLE g_hTimerDone;

void CALLBACK RepairedTimerProc(HWND, UINT, UINT_PTR idEvent, DWORD)
{
    KillTimer(NULL, idEvent);
    WriteThroughPointer(NULL);
    SetEvent(g_hTimerDone);
}

// The thread's chain is its own record alone, as fiber or coroutine code makes it.
DWORD WINAPI HandleInOutermostRecord(LPVOID)
{
    ULONG_PTR dwChain = ReadThreadBlock(kTebExceptionList);
    WriteThreadBlock(kTebExceptionList, static_cast<ULONG_PTR>(-1));
    SehTryExcept([] { WriteThroughPointer(NULL); }, SehAcceptAll, [] {});
    WriteThreadBlock(kTebExceptionList, dwChain);
    return 0;
}

#ifdef _WIN64
// As a stack buffer overrun leaves it: this frame's return address and the words above it
// are text, so no unwind gets past this frame. Never returns.
__attribute__((noinline)) void SmashFramesAboveThenFault()
{
    void* pReturn = __builtin_return_address(0);
    volatile ULONG_PTR* pSlot = reinterpret_cast<volatile ULONG_PTR*>(&pReturn) + 1;
    while (*pSlot != reinterpret_cast<ULONG_PTR>(pReturn))
        ++pSlot;
    for (int i = 0; i < 64; ++i)
        pSlot[i] = 0x4141414141414141;
    WriteThroughPointer(NULL);
}
#endif

void WentOn()
{
    RecordEvent("the fault was not reported");
}

// As a library of the program's does it: FilterFixture.dll (beside the executable) sets it.
LPTOP_LEVEL_EXCEPTION_FILTER SetFilterFromDll(LPTOP_LEVEL_EXCEPTION_FILTER pfnFilter)
{
    typedef LPTOP_LEVEL_EXCEPTION_FILTER (*SetFilterFn)(LPTOP_LEVEL_EXCEPTION_FILTER);
    HMODULE hFixture = LoadLibraryA("FilterFixture.dll");
    SetFilterFn pfnSet =
        hFixture ? reinterpret_cast<SetFilterFn>(reinterpret_cast<void*>(GetProcAddress(hFixture, "SetFilterFromDll")))
                 : NULL;
    if (pfnSet == NULL) {
        RecordEvent("no FilterFixture.dll");
        return NULL;
    }
    return pfnSet(pfnFilter);
}

}  // namespace

void FaultAfterFilterReplaced()
{
    // The filter belongs to the whole process, so it also applies to the thread created next.
    SetUnhandledExceptionFilter(TheirFilter);
    DieInCreatedThread();
}

void FaultAfterFilterRemoved()
{
    SetUnhandledExceptionFilter(NULL);
    DieInCreatedThread();
}

void FaultInCrossThreadSend()
{
    HWND hWnd = MakeWindow(NULL);
    HANDLE hSender = CreateThread(NULL, 0, SendFaultMessage, hWnd, 0, NULL);
    PumpUntil(hSender);
    WentOn();
}

void FaultInCreateMessage()
{
    // Only the address matters, as a non-null creation parameter; the value is not read.
    static int s_nFaultInCreate = 1;
    MakeWindow(&s_nFaultInCreate);
    WentOn();
}

void FaultInTimerProc()
{
    // With no window, the timer's messages go to this thread's queue, so this thread must pump
    // them.
    SetTimer(NULL, 0, 1, FaultingTimerProc);
    PumpUntil(NULL);
    WentOn();
}

void FaultWithChainSmashed()
{
    RecordFaultingThread();
    RecordFault(WriteThroughPointerFault, 16);
#ifdef _WIN64
    SmashFramesAboveThenFault();
#else
    // As a stack buffer overrun leaves it: the chain's head is text.
    __asm__ volatile("movl $0x41414141, %%fs:0" ::: "memory");
    WriteThroughPointer(NULL);
#endif
}

void FaultDeclinedAfterFilterReplaced()
{
    SetFilterFromDll(TheirFilter);
    RunThreadToEnd(DeclineInGuard);
}

void FaultInFaultingFilter()
{
    SetUnhandledExceptionFilter(FaultingFilter);
    DieInCreatedThread();
}

void FaultInChainingFilter()
{
    g_pfnReplaced = SetUnhandledExceptionFilter(ChainingFilter);
    DieInCreatedThread();
}

void FaultInTerminatingFilter()
{
    SetUnhandledExceptionFilter(TerminatingFilter);
    DieInCreatedThread();
}

void FaultInFaultingVectoredHandler()
{
    AddVectoredExceptionHandler(0, FaultingHandler);
    WriteThroughNullInThread();
}

void FaultInFirstFaultingVectoredHandlerOnMain()
{
    AddVectoredExceptionHandler(1, FaultingHandler);
    WriteThroughPointer(NULL);
}

void FaultInLastFaultingVectoredHandlerOnMain()
{
    AddVectoredExceptionHandler(0, FaultingHandler);
    WriteThroughPointer(NULL);
}

void RepairInVectoredHandler(ULONG ulFirst)
{
    SetFilterFromDll(TheirFilter);
    PVOID pHandler = AddVectoredExceptionHandler(ulFirst, RepairingHandler);
    WriteThroughNullInThread();
    RemoveVectoredExceptionHandler(pHandler);
    SetUnhandledExceptionFilter(NULL);
}

void RepairInFirstVectoredHandler() { RepairInVectoredHandler(1); }
void RepairInLastVectoredHandler() { RepairInVectoredHandler(0); }

void RepairInFilter()
{
    SetUnhandledExceptionFilter(RepairingHandler);
    WriteThroughNullInThread();
    SetUnhandledExceptionFilter(NULL);
}

void RepairTimerProcInVectoredHandler()
{
    PVOID pHandler = AddVectoredExceptionHandler(0, RepairingHandler);
    g_hTimerDone = CreateEventA(NULL, TRUE, FALSE, NULL);
    SetTimer(NULL, 0, 1, RepairedTimerProc);
    PumpUntil(g_hTimerDone);
    RemoveVectoredExceptionHandler(pHandler);
}

void HandleInOutermostOwnRecord()
{
    RunThreadToEnd(HandleInOutermostRecord);
}

void HandleAccessViolation()
{
    SehTryExcept([] { WriteThroughPointer(NULL); }, SehAcceptAll, [] {});
}

void HandleGuardPage()
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // The first touch of a guard page raises the exception and clears the guard. If the allocation
    // fails, the write raises an access violation instead, which the filter below declines.
    volatile char* pPage = static_cast<volatile char*>(
        VirtualAlloc(NULL, system.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE | PAGE_GUARD));
    SehTryExcept(
        [&] { pPage[0] = 1; },
        [](EXCEPTION_POINTERS* pPointers) {
            return pPointers->ExceptionRecord->ExceptionCode == STATUS_GUARD_PAGE_VIOLATION
                       ? EXCEPTION_EXECUTE_HANDLER
                       : EXCEPTION_CONTINUE_SEARCH;
        },
        [] {});
}

// The convention debuggers know: a record naming the thread, raised and caught at once.
void HandleThreadNaming()
{
    const DWORD kThreadNamingCode = 0x406D1388;
    // By that convention the fields are the type 0x1000, the name, the thread id, where -1 means
    // the calling thread, and flags.
    ULONG_PTR info[4] = {0x1000, reinterpret_cast<ULONG_PTR>("host thread"), static_cast<ULONG_PTR>(-1), 0};
    SehTryExcept([&] { RaiseException(kThreadNamingCode, 0, 4, info); }, SehAcceptAll, [] {});
}

// The platform raises and catches its own codes for these.
void HandleDebugOutput()
{
    OutputDebugStringA("HostCatches: narrow\n");
    OutputDebugStringW(L"HostCatches: wide\n");
}

void HandleCppException()
{
    const DWORD kCppExceptionCode = 0xE06D7363;
    SehTryExcept([] { RaiseException(kCppExceptionCode, EXCEPTION_NONCONTINUABLE, 0, NULL); }, SehAcceptAll, [] {});
}

// The inner frame declines; the outer one takes it.
void HandleInOuterFrame()
{
    SehTryExcept(
        [] {
            // Vectored handlers run before this search of the frames starts, so they see the fault
            // before either filter has answered.
            SehTryExcept([] { WriteThroughPointer(NULL); },
                         [](EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }, [] {});
        },
        SehAcceptAll, [] {});
}

void HandleFaultInDllInit()
{
    if (LoadLibraryA("InitFaultFixture.dll") != NULL)
        RecordEvent("the fixture did not fault");
}
