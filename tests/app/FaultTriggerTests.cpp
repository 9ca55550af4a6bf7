// The fault trigger run in the test's own process under a guard: every code ends in its
// processor fault, codes outside 1..4 in the write of code 0, with the trigger's marker
// stored in its frame at the moment of the fault.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "CauseCrash.h"
#include "ContextRegisters.h"
#include "SehGuard.h"

namespace {

// What the guard's filter saw of the fault.
struct Fault {
    bool bFaulted = false;
    DWORD dwCode = 0;
    DWORD nParameters = 0;
    ULONG_PTR access = 0;            // ExceptionInformation[0]: 0 read, 1 write, 8 execute
    ULONG_PTR address = 0;           // ExceptionInformation[1]
    const void* pExceptionAddress = nullptr;
    ULONG_PTR dwEip = 0;
    bool bMarkerInFrame = false;     // "0001AAAA" within the trigger's frame above Esp
};

Fault RunTrigger(int nCode)
{
    Fault fault;
    SehTryExcept([&] { CauseCrash(nCode); },
                 [&](EXCEPTION_POINTERS* pPointers) {
                     const EXCEPTION_RECORD& record = *pPointers->ExceptionRecord;
                     fault.bFaulted = true;
                     fault.dwCode = record.ExceptionCode;
                     fault.nParameters = record.NumberParameters;
                     fault.access = record.NumberParameters > 0 ? record.ExceptionInformation[0] : ~0u;
                     fault.address = record.NumberParameters > 1 ? record.ExceptionInformation[1] : ~0u;
                     fault.pExceptionAddress = record.ExceptionAddress;
                     fault.dwEip = InstructionPointer(pPointers->ContextRecord);
                     // The call to address 0 leaves its return address at Esp; the marker
                     // block lies a few words above in each case.
                     const char* pStack = reinterpret_cast<const char*>(StackPointer(pPointers->ContextRecord));
                     for (int i = 0; i < 128 && !fault.bMarkerInFrame; ++i)
                         fault.bMarkerInFrame = memcmp(pStack + i, "0001AAAA", 8) == 0;
                     return EXCEPTION_EXECUTE_HANDLER;
                 },
                 [] {});
    return fault;
}

const ULONG_PTR kRead = 0;
const ULONG_PTR kWrite = 1;

}  // namespace

TEST(FaultTrigger, EveryCodeEndsInItsFault)
{
    struct Case {
        int nCode;
        DWORD dwException;
        ULONG_PTR access;   // for access violations
    };
    const Case kCases[] = {
        {0, EXCEPTION_ACCESS_VIOLATION, kWrite},
        {1, EXCEPTION_ACCESS_VIOLATION, kRead},
        {2, EXCEPTION_ACCESS_VIOLATION, kRead},
        {4, EXCEPTION_INT_DIVIDE_BY_ZERO, 0},
        // Every other code is the write of code 0.
        {-1, EXCEPTION_ACCESS_VIOLATION, kWrite},
        {5, EXCEPTION_ACCESS_VIOLATION, kWrite},
        {1000, EXCEPTION_ACCESS_VIOLATION, kWrite},
        {INT_MIN, EXCEPTION_ACCESS_VIOLATION, kWrite},
        {INT_MAX, EXCEPTION_ACCESS_VIOLATION, kWrite},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE("code " + std::to_string(c.nCode));
        Fault fault = RunTrigger(c.nCode);
        ASSERT_TRUE(fault.bFaulted);
        EXPECT_EQ(c.dwException, fault.dwCode);
        if (c.dwException == EXCEPTION_ACCESS_VIOLATION) {
            EXPECT_EQ(2u, fault.nParameters);
            EXPECT_EQ(c.access, fault.access);
            EXPECT_EQ(0u, fault.address);
            EXPECT_NE(nullptr, fault.pExceptionAddress) << "the fault is in the trigger's code";
        }
        EXPECT_TRUE(fault.bMarkerInFrame);
    }
}

TEST(FaultTrigger, CodeThreeFetchesTheInstructionAtAddressZero)
{
    Fault fault = RunTrigger(3);
    ASSERT_TRUE(fault.bFaulted);
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), fault.dwCode);
    EXPECT_EQ(0u, fault.address);
    EXPECT_EQ(nullptr, fault.pExceptionAddress);
    EXPECT_EQ(0u, fault.dwEip);
    EXPECT_TRUE(fault.bMarkerInFrame);
}
