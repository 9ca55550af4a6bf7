// The structured-exception guards against real processor faults and raised exceptions.
#include "FaultInstructions.h"
#include "SehGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// 0xE0001234 has the two severity bits and the customer bit set and bit 28 clear. RaiseException
// clears bit 28 itself, so this code reaches the filters unchanged.
const DWORD kTestCode = 0xE0001234;

enum FaultKind { kWriteNull, kReadNull, kCallNull, kDivideByZero, kRaise };

struct FaultCase {
    const char* pszName;
    FaultKind kind;
    DWORD dwCode;
    DWORD nParameters;
    ULONG_PTR parameter0;
    ULONG_PTR parameter1;
    const void* pExpectedIp;  // null for the raised exception: it lies in the platform
};

// Returns only if a filter resumes execution after the fault. In the table-driven tests no filter
// does, so code after this call must not run.
void Provoke(FaultKind kind)
{
    switch (kind) {
    case kWriteNull:
        WriteThroughPointer(nullptr);
        break;
    case kReadNull:
        ReadThroughPointer(nullptr);
        break;
    case kCallNull: {
        // The volatile pointer makes the compiler load the value at run time, so it cannot see a
        // call to a constant null and drop or replace it.
        void (*volatile pfnNull)() = nullptr;
        pfnNull();
        break;
    }
    case kDivideByZero:
        DivideOneBy(0);
        break;
    case kRaise: {
        // Three different values show both that each argument arrives and that their order is
        // kept. FaultCase holds the first two, and ExpectSeenMatches checks the 33 by itself.
        ULONG_PTR args[3] = {11, 22, 33};
        RaiseException(kTestCode, 0, 3, args);
        break;
    }
    }
}

// For an access violation the first parameter is the kind of access (0 read, 1 write, 8 execute)
// and the second the address, here 0. A divide fault carries no parameters. The call through null
// names no expected Eip because ExpectSeenMatches checks that case on its own branch.
const FaultCase kFaults[] = {
    {"write through null", kWriteNull, EXCEPTION_ACCESS_VIOLATION, 2, 1, 0, (void*)WriteThroughPointerFault},
    {"read through null", kReadNull, EXCEPTION_ACCESS_VIOLATION, 2, 0, 0, (void*)ReadThroughPointerFault},
    {"call through null", kCallNull, EXCEPTION_ACCESS_VIOLATION, 2, 8, 0, nullptr},
    {"divide by zero", kDivideByZero, EXCEPTION_INT_DIVIDE_BY_ZERO, 0, 0, 0, (void*)DivideOneByFault},
    {"raise", kRaise, kTestCode, 3, 11, 22, nullptr},
};

struct Seen {
    DWORD dwCode = 0;
    DWORD nParameters = 0;
    ULONG_PTR parameters[3] = {};
    ULONG_PTR ip = ~ULONG_PTR(0);
    ULONG_PTR sp = 0;
};

// The registers a test looks at, by their name on the architecture built for.
#if defined(_WIN64)
ULONG_PTR InstructionPointer(const CONTEXT* pContext) { return pContext->Rip; }
ULONG_PTR StackPointer(const CONTEXT* pContext) { return pContext->Rsp; }
// The register that FaultInstructions' pointer is in at the fault.
void SetPointerRegister(CONTEXT* pContext, void* p) { pContext->Rax = reinterpret_cast<ULONG_PTR>(p); }
#else
ULONG_PTR InstructionPointer(const CONTEXT* pContext) { return pContext->Eip; }
ULONG_PTR StackPointer(const CONTEXT* pContext) { return pContext->Esp; }
void SetPointerRegister(CONTEXT* pContext, void* p) { pContext->Eax = reinterpret_cast<ULONG_PTR>(p); }
#endif

Seen Capture(EXCEPTION_POINTERS* pPointers)
{
    Seen seen;
    seen.dwCode = pPointers->ExceptionRecord->ExceptionCode;
    seen.nParameters = pPointers->ExceptionRecord->NumberParameters;
    for (DWORD i = 0; i < 3 && i < seen.nParameters; ++i)
        seen.parameters[i] = pPointers->ExceptionRecord->ExceptionInformation[i];
    seen.ip = InstructionPointer(pPointers->ContextRecord);
    seen.sp = StackPointer(pPointers->ContextRecord);
    return seen;
}

void ExpectSeenMatches(const FaultCase& fault, const Seen& seen)
{
    EXPECT_EQ(fault.dwCode, seen.dwCode);
    EXPECT_EQ(fault.nParameters, seen.nParameters);
    if (fault.kind == kCallNull) {
        // Fetching the instruction at 0 faults: the instruction pointer itself is 0, and the
        // access is an execute (8) or, on older platforms, a read (0) of address 0.
        EXPECT_EQ(0u, seen.ip);
        EXPECT_TRUE(seen.parameters[0] == 8 || seen.parameters[0] == 0);
        EXPECT_EQ(0u, seen.parameters[1]);
        return;
    }
    if (fault.nParameters >= 2) {
        EXPECT_EQ(fault.parameter0, seen.parameters[0]);
        EXPECT_EQ(fault.parameter1, seen.parameters[1]);
    }
    if (fault.kind == kRaise) {
        EXPECT_EQ(33u, seen.parameters[2]);
    }
    if (fault.pExpectedIp) {
        EXPECT_EQ(reinterpret_cast<ULONG_PTR>(fault.pExpectedIp), seen.ip);
    }
    EXPECT_NE(0u, seen.sp);
}

// The head of the thread's record chain, where x86 keeps its guards (fs:[0]). x64 finds
// its handlers in the unwind tables and must leave that field (gs:[0]) alone.
void* ChainHead()
{
    void* pHead;
#if defined(_WIN64)
    __asm__ volatile("movq %%gs:0, %0" : "=r"(pHead));
#else
    __asm__ volatile("movl %%fs:0, %0" : "=r"(pHead));
#endif
    return pHead;
}

// Dispatch has two phases, and the expected order follows from them. The search calls the filter
// while the faulting frames still stand; once it accepts, the unwind runs the inner termination,
// then the handler runs, and control goes on after the guard. So "filter" comes before "inner
// termination", although the termination block lies closer to the fault.
TEST(SehGuard, ExecuteHandlerAbandonsBodyAndRunsHandlerAfterInnerTermination)
{
    for (const FaultCase& fault : kFaults) {
        SCOPED_TRACE(fault.pszName);
        void* pHeadBefore = ChainHead();
        std::vector<std::string> events;
        Seen seen;
        bool bBodyFinished = false;
        SehTryExcept(
            [&] {
                // The flag is set right after Provoke, so it stays false only if the fault left
                // the body for good.
                SehTryFinally([&] { Provoke(fault.kind); bBodyFinished = true; },
                              [&] { events.push_back("inner termination"); });
            },
            [&](EXCEPTION_POINTERS* pPointers) {
                seen = Capture(pPointers);
                events.push_back("filter");
                return EXCEPTION_EXECUTE_HANDLER;
            },
            [&] { events.push_back("handler"); });
        events.push_back("after");

        EXPECT_FALSE(bBodyFinished);
        EXPECT_EQ((std::vector<std::string>{"filter", "inner termination", "handler", "after"}), events);
        ExpectSeenMatches(fault, seen);
        // The head must be back where it was although the inner guard was left by unwinding and
        // not by a normal return.
        EXPECT_EQ(pHeadBefore, ChainHead());
    }
}

// A declined fault goes on to the next guard with the same record and context, so both captures
// are checked against the same row. The middle termination must wait until the outer filter has
// accepted: unwinding during the search would put it before "outer filter".
TEST(SehGuard, ContinueSearchPassesTheFaultToTheOuterGuard)
{
    for (const FaultCase& fault : kFaults) {
        SCOPED_TRACE(fault.pszName);
        void* pHeadBefore = ChainHead();
        std::vector<std::string> events;
        Seen seenInner, seenOuter;
        SehTryExcept(
            [&] {
                SehTryFinally(
                    [&] {
                        SehTryExcept([&] { Provoke(fault.kind); },
                                     [&](EXCEPTION_POINTERS* pPointers) {
                                         seenInner = Capture(pPointers);
                                         events.push_back("inner filter");
                                         return EXCEPTION_CONTINUE_SEARCH;
                                     },
                                     [&] { events.push_back("inner handler"); });
                        // Would run only if the inner guard returned normally. Its text is missing
                        // from the expected events, as is "inner handler", so either one running
                        // fails the comparison.
                        events.push_back("not reached");
                    },
                    [&] { events.push_back("middle termination"); });
            },
            [&](EXCEPTION_POINTERS* pPointers) {
                seenOuter = Capture(pPointers);
                events.push_back("outer filter");
                return EXCEPTION_EXECUTE_HANDLER;
            },
            [&] { events.push_back("outer handler"); });

        EXPECT_EQ((std::vector<std::string>{"inner filter", "outer filter", "middle termination", "outer handler"}),
                  events);
        ExpectSeenMatches(fault, seenInner);
        ExpectSeenMatches(fault, seenOuter);
        EXPECT_EQ(pHeadBefore, ChainHead());
    }
}

TEST(SehGuard, ContinueExecutionResumesAtTheRepairedContext)
{
    char target = 0;
    int nFilterCalls = 0;
    bool bHandlerRan = false;
    SehTryExcept([&] { WriteThroughPointer(nullptr); },
                 [&](EXCEPTION_POINTERS* pPointers) {
                     ++nFilterCalls;
                     SetPointerRegister(pPointers->ContextRecord, &target);
                     return EXCEPTION_CONTINUE_EXECUTION;
                 },
                 [&] { bHandlerRan = true; });
    EXPECT_EQ(1, nFilterCalls);
    EXPECT_FALSE(bHandlerRan);
    EXPECT_EQ(0x5a, target);  // the faulting store was executed again, now through &target

    int nResumedAfterRaise = 0;
    SehTryExcept([&] { RaiseException(kTestCode, 0, 0, nullptr); ++nResumedAfterRaise; },
                 [](EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_EXECUTION; },
                 [&] { bHandlerRan = true; });
    EXPECT_EQ(1, nResumedAfterRaise);
    EXPECT_FALSE(bHandlerRan);
}

// Without a fault there is no unwind, so the termination block has to run on the plain return
// path, and once only.
TEST(SehGuard, TerminationRunsOnceOnNormalExit)
{
    int nTerminations = 0;
    int nBody = 0;
    SehTryFinally([&] { ++nBody; }, [&] { ++nTerminations; });
    EXPECT_EQ(1, nBody);
    EXPECT_EQ(1, nTerminations);
}

// Two faults in one body. The read is taken by its own guard, and the body then goes on to the
// write, which leaves through both termination blocks. The numbers count from the outside, so
// "termination 2" must come before "termination 1".
TEST(SehGuard, NestedGuardsUnwindInnermostFirst)
{
    std::vector<std::string> events;
    SehTryExcept(
        [&] {
            SehTryFinally(
                [&] {
                    SehTryFinally(
                        [&] {
                            // An inner guard that handles its own fault does not disturb the outer ones.
                            SehTryExcept([&] { ReadThroughPointer(nullptr); }, SehAcceptAll,
                                         [&] { events.push_back("own handler"); });
                            WriteThroughPointer(nullptr);
                        },
                        [&] { events.push_back("termination 2"); });
                },
                [&] { events.push_back("termination 1"); });
        },
        SehAcceptAll, [&] { events.push_back("outer handler"); });
    EXPECT_EQ((std::vector<std::string>{"own handler", "termination 2", "termination 1", "outer handler"}), events);
}

// The filter itself faults while the divide fault is still being dispatched. If the inner guard
// were asked about this second fault, its filter would run and fault again without end; a count of
// 1 shows that the search went past it.
TEST(SehGuard, FaultInsideFilterGoesOutwardInsteadOfLooping)
{
    int nInnerFilterCalls = 0;
    std::vector<std::string> events;
    Seen seenOuter;
    SehTryExcept(
        [&] {
            SehTryExcept([&] { DivideOneBy(0); },
                         [&](EXCEPTION_POINTERS*) {
                             ++nInnerFilterCalls;
                             WriteThroughPointer(nullptr);
                             return EXCEPTION_EXECUTE_HANDLER;
                         },
                         [&] { events.push_back("inner handler"); });
        },
        [&](EXCEPTION_POINTERS* pPointers) {
            seenOuter = Capture(pPointers);
            return EXCEPTION_EXECUTE_HANDLER;
        },
        [&] { events.push_back("outer handler"); });
    EXPECT_EQ(1, nInnerFilterCalls);
    // The inner handler must not run, because its filter never got as far as returning a verdict.
    EXPECT_EQ(std::vector<std::string>{"outer handler"}, events);
    // The outer filter may see the filter's own fault first; either way the search ends.
    EXPECT_TRUE(seenOuter.dwCode == EXCEPTION_ACCESS_VIOLATION || seenOuter.dwCode == EXCEPTION_INT_DIVIDE_BY_ZERO);
}

// A window procedure that faults on one message, reached through a message loop.
const UINT kFaultMessage = WM_APP + 1;

// Faults on the one private message and leaves the rest to DefWindowProcA, so creating and
// destroying the window work as usual.
LRESULT CALLBACK FaultingWindowProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (nMessage == kFaultMessage)
        WriteThroughPointer(nullptr);
    return DefWindowProcA(hWnd, nMessage, wParam, lParam);
}

// The window is created without WS_VISIBLE and is never shown; it only has to receive messages on
// the test's thread.
HWND CreateFaultingWindow()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = FaultingWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "SehGuardTestsFaultingWindow";
    RegisterClassA(&windowClass);
    return CreateWindowA(windowClass.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                         windowClass.hInstance, nullptr);
}

TEST(SehGuard, FaultInWindowProcedureReachesGuardAroundMessageLoop)
{
    HWND hWnd = CreateFaultingWindow();
    ASSERT_TRUE(hWnd != nullptr);
    void* pHeadBefore = ChainHead();

    struct Path {
        const char* pszName;
        bool bPosted;
    } const paths[] = {{"posted and dispatched", true}, {"sent", false}};
    for (const Path& path : paths) {
        SCOPED_TRACE(path.pszName);
        Seen seen;
        bool bHandled = false;
        SehTryExcept(
            [&] {
                if (!path.bPosted) {
                    SendMessageA(hWnd, kFaultMessage, 0, 0);
                    return;
                }
                PostMessageA(hWnd, kFaultMessage, 0, 0);
                MSG msg;
                while (GetMessageA(&msg, nullptr, 0, 0) > 0)
                    DispatchMessageA(&msg);
            },
            [&](EXCEPTION_POINTERS* pPointers) {
                seen = Capture(pPointers);
                return EXCEPTION_EXECUTE_HANDLER;
            },
            [&] { bHandled = true; });
        EXPECT_TRUE(bHandled);
        EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), seen.dwCode);
        EXPECT_EQ(reinterpret_cast<ULONG_PTR>(WriteThroughPointerFault), seen.ip);
        EXPECT_EQ(pHeadBefore, ChainHead());
    }
    DestroyWindow(hWnd);
}

ULONG_PTR CurrentStackPointer()
{
    ULONG_PTR sp;
#if defined(_WIN64)
    __asm__ volatile("movq %%rsp, %0" : "=r"(sp));
#else
    __asm__ volatile("movl %%esp, %0" : "=r"(sp));
#endif
    return sp;
}

TEST(SehGuard, TenThousandFaultsLeaveChainAndStackAsFound)
{
    void* pHeadBefore = ChainHead();
    ULONG_PTR spBefore = CurrentStackPointer();
    int nHandled = 0;
    int nTerminations = 0;
    for (int i = 0; i < 10000; ++i) {
        SehTryFinally(
            [&] { SehTryExcept([&] { ReadThroughPointer(nullptr); }, SehAcceptAll, [&] { ++nHandled; }); },
            [&] { ++nTerminations; });
        ASSERT_EQ(pHeadBefore, ChainHead()) << "iteration " << i;
    }
    EXPECT_EQ(10000, nHandled);
    EXPECT_EQ(10000, nTerminations);
    EXPECT_EQ(spBefore, CurrentStackPointer());
}

// Keeps more values than there are callee-saved registers live across a fault, so that
// its frame saves those registers and fills them with its own before it faults.
__attribute__((noinline)) ULONG_PTR FaultWithRegistersInUse(const volatile ULONG_PTR* pSeeds)
{
    ULONG_PTR values[10];
    for (int i = 0; i < 10; ++i)
        values[i] = pSeeds[i] * 7 + 1;
    double dValue = static_cast<double>(pSeeds[0]) * 1.5;
    WriteThroughPointer(nullptr);
    ULONG_PTR sum = static_cast<ULONG_PTR>(dValue);
    for (int i = 0; i < 10; ++i)
        sum ^= values[i];
    return sum;
}

TEST(SehGuard, GuardingFunctionHasItsRegistersBackInTheHandler)
{
    const volatile ULONG_PTR seeds[10] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555,
                                          0x6666, 0x7777, 0x8888, 0x9999, 0xAAAA};
    const volatile double dSeeds[4] = {1.25, 2.5, 3.75, 5.0};
    // Live across the guard: the compiler keeps them in callee-saved registers (and the
    // frame), which the unwind to the handler must give back as they were.
    ULONG_PTR v0 = seeds[0], v1 = seeds[1], v2 = seeds[2], v3 = seeds[3], v4 = seeds[4];
    ULONG_PTR v5 = seeds[5], v6 = seeds[6], v7 = seeds[7], v8 = seeds[8], v9 = seeds[9];
    double d0 = dSeeds[0], d1 = dSeeds[1], d2 = dSeeds[2], d3 = dSeeds[3];
    volatile bool bHandled = false;
    SehTryExcept([&] { FaultWithRegistersInUse(seeds); }, SehAcceptAll, [&] { bHandled = true; });
    EXPECT_TRUE(bHandled);
    const ULONG_PTR after[10] = {v0, v1, v2, v3, v4, v5, v6, v7, v8, v9};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(seeds[i], after[i]) << "value " << i;
    const double dAfter[4] = {d0, d1, d2, d3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dSeeds[i], dAfter[i]) << "floating-point value " << i;
}

TEST(SehGuard, UncaughtCppExceptionEndsInTerminateAsWithoutTheGuard)
{
    // The noexcept boundary leaves the exception uncaught; the guard must not take it.
    EXPECT_EXIT(([]() noexcept {
                    SehTryExcept([] { throw std::runtime_error("thrown in a guard"); }, SehAcceptAll,
                                 [] { ExitProcess(0); });
                })(),
                ::testing::ExitedWithCode(3), "");
}

#if defined(_WIN64)
// GCC's x64 throws go through the platform's dispatcher and its unwinding; x86's never
// meet the record chain (and must not leave a guarded region there).
TEST(SehGuard, CppExceptionPassesTheFiltersToTheCatchAndRunsTerminationOnTheWay)
{
    int nFilterCalls = 0;
    int nTerminations = 0;
    std::string caught;
    try {
        SehTryFinally(
            [&] {
                SehTryExcept([&] { throw std::runtime_error("thrown in a guard"); },
                             [&](EXCEPTION_POINTERS*) {
                                 ++nFilterCalls;
                                 return EXCEPTION_EXECUTE_HANDLER;
                             },
                             [&] { caught = "the guard's handler"; });
            },
            [&] { ++nTerminations; });
    } catch (const std::runtime_error& error) {
        caught = error.what();
    }
    EXPECT_EQ("thrown in a guard", caught);
    EXPECT_EQ(0, nFilterCalls);
    EXPECT_EQ(1, nTerminations);

    bool bHandled = false;
    SehTryExcept([] { WriteThroughPointer(nullptr); }, SehAcceptAll, [&] { bHandled = true; });
    EXPECT_TRUE(bHandled);
}

// Walks the calling frames with the unwind tables, as the dispatcher, a debugger or a
// dump's reader does; true when it reaches the function that holds the given address.
// Every frame on the way has unwind data: a return address without any means that a
// frame below it was described wrongly.
bool UnwindReachesFunctionOf(ULONG64 target)
{
    ULONG64 targetBase = 0;
    PRUNTIME_FUNCTION pTarget = RtlLookupFunctionEntry(target, &targetBase, nullptr);
    CONTEXT context;
    RtlCaptureContext(&context);
    for (int i = 0; i < 32; ++i) {
        ULONG64 base = 0;
        PRUNTIME_FUNCTION pEntry = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
        if (pEntry == nullptr)
            return false;
        if (pTarget != nullptr && pEntry == pTarget)
            return true;
        void* pHandlerData = nullptr;
        ULONG64 establisherFrame = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, pEntry, &context, &pHandlerData, &establisherFrame,
                         nullptr);
    }
    return false;
}

__attribute__((noinline)) ULONG64 ReturnAddress()
{
    return reinterpret_cast<ULONG64>(__builtin_return_address(0));
}

TEST(SehGuard, UnwindTablesLeadFromABodyThroughTheGuardsToTheirCaller)
{
    const ULONG64 inThisTest = ReturnAddress();
    bool bReached = false;
    SehTryExcept([&] { SehTryFinally([&] { bReached = UnwindReachesFunctionOf(inThisTest); }, [] {}); },
                 SehAcceptAll, [] {});
    EXPECT_TRUE(bReached);
}
#endif

// EXPECT_EXIT runs the statement in a process of its own, since the fault is meant to end it. If
// the handler ran by mistake, it would exit with 0 and not with the access violation code, and the
// test would fail.
TEST(SehGuard, UnhandledFaultReachesTheProcessDefaultHandling)
{
    // Nothing outside the guard accepts the fault: the process ends with its code.
    EXPECT_EXIT(
        SehTryExcept([] { WriteThroughPointer(nullptr); }, [](EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; },
                     [] { ExitProcess(0); }),
        ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)), "");
}

}  // namespace
