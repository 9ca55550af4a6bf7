// The report procedure's own routines, in this process: the exception phrases, the
// register block and the plain minidump.
#include "CrashReport.h"
#include "ReportOutput.h"
#include "SehGuard.h"
#include "TestFiles.h"

#include <dbghelp.h>

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

TEST(DescribeException, EveryCodeOfTheTableHasItsPhrase)
{
    struct Case {
        DWORD dwCode;
        const char* pszPhrase;
    };
    const Case cases[] = {
        {0x40010005, "a Control-C"},
        {0x40010008, "a Control-Break"},
        {0x80000002, "a Datatype Misalignment"},
        {0x80000003, "a Breakpoint"},
        {0xC0000005, "an Access Violation"},
        {0xC0000006, "an In Page Error"},
        {0xC0000017, "a No Memory"},
        {0xC000001D, "an Illegal Instruction"},
        {0xC0000025, "a Noncontinuable Exception"},
        {0xC0000026, "an Invalid Disposition"},
        {0xC000008C, "a Array Bounds Exceeded"},
        {0xC000008D, "a Float Denormal Operand"},
        {0xC000008E, "a Float Divide by Zero"},
        {0xC000008F, "a Float Inexact Result"},
        {0xC0000090, "a Float Invalid Operation"},
        {0xC0000091, "a Float Overflow"},
        {0xC0000092, "a Float Stack Check"},
        {0xC0000093, "a Float Underflow"},
        {0xC0000094, "an Integer Divide by Zero"},
        {0xC0000095, "an Integer Overflow"},
        {0xC0000096, "a Privileged Instruction"},
        {0xC00000FD, "a Stack Overflow"},
        {0xC0000142, "a DLL Initialization Failed"},
        {0xE06D7363, "a Microsoft C++ Exception"},
        // Outside the table, including near misses in the low and the high bits.
        {0x00000000, "an Unknown exception type"},
        {0xC0000004, "an Unknown exception type"},
        {0x40000005, "an Unknown exception type"},
        {0xE0001234, "an Unknown exception type"},
        {0xFFFFFFFF, "an Unknown exception type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dwCode);
        EXPECT_STREQ(c.pszPhrase, DescribeException(c.dwCode));
    }
}

// A context with a distinct value in each register, and the block the report makes of it.
#ifdef _WIN64
void FillRegisters(CONTEXT* pContext)
{
    pContext->Rax = 0;
    pContext->Rbx = 0x00000000deadbeef;
    pContext->Rcx = 0x0000000000000001;
    pContext->Rdx = 0x7fffffffffffffff;
    pContext->Rsi = 0x2222abcd2222abcd;
    pContext->Rdi = 0x1111111111111111;
    pContext->R8 = 0x8888888888888888;
    pContext->R9 = 0x0000000000000009;
    pContext->R10 = 0x1010101010101010;
    pContext->R11 = 0x1111000011110000;
    pContext->R12 = 0x0000000000001212;
    pContext->R13 = 0x1313131313131313;
    pContext->R14 = 0x00000000ffffffff;
    pContext->R15 = 0xfedcba9876543210;
    pContext->Rip = 0x000000014000e2f0;
    pContext->Rbp = 0x000000000021ff80;
    pContext->Rsp = 0x000000000021ff70;
    pContext->EFlags = 0x00010246;
    pContext->SegDs = 0x2b;
    pContext->SegEs = 0x2b;
    pContext->SegFs = 0x53;
    pContext->SegGs = 0x2b;
}
const char kRegisterBlock[] = "\r\n"
                              "Context:\r\n"
                              "RAX:    0x0000000000000000  RBX: 0x00000000deadbeef  RCX:   0x0000000000000001\r\n"
                              "RDX:    0x7fffffffffffffff  RSI: 0x2222abcd2222abcd  RDI:   0x1111111111111111\r\n"
                              "R8:     0x8888888888888888  R9:  0x0000000000000009  R10:   0x1010101010101010\r\n"
                              "R11:    0x1111000011110000  R12: 0x0000000000001212  R13:   0x1313131313131313\r\n"
                              "R14:    0x00000000ffffffff  R15: 0xfedcba9876543210  SegDs: 0x002b\r\n"
                              "RIP:    0x000000014000e2f0  RBP: 0x000000000021ff80  SegCs: 0x0023\r\n"
                              "EFlags: 0x00010246  RSP: 0x000000000021ff70  SegSs: 0x002b\r\n"
                              "SegEs:  0x002b  SegFs: 0x0053  SegGs: 0x002b\r\n";
#else
void FillRegisters(CONTEXT* pContext)
{
    pContext->Edi = 0x11111111;
    pContext->Esi = 0x2222abcd;
    pContext->Eax = 0;
    pContext->Ebx = 0xdeadbeef;
    pContext->Ecx = 0x00000001;
    pContext->Edx = 0x7fffffff;
    pContext->Eip = 0x004015b4;
    pContext->Ebp = 0x0012ff80;
    pContext->EFlags = 0x00010246;
    pContext->Esp = 0x0012ff70;
}
const char kRegisterBlock[] = "\r\n"
                              "Context:\r\n"
                              "EDI:    0x11111111  ESI: 0x2222abcd  EAX:   0x00000000\r\n"
                              "EBX:    0xdeadbeef  ECX: 0x00000001  EDX:   0x7fffffff\r\n"
                              "EIP:    0x004015b4  EBP: 0x0012ff80  SegCs: 0x00000023\r\n"
                              "EFlags: 0x00010246  ESP: 0x0012ff70  SegSs: 0x0000002b\r\n";
#endif

TEST(WriteRegisterSection, WritesTheContextBlockInItsColumnsWithSixteenBitSelectors)
{
    // Wine's RaiseException leaves the upper halves of the selector fields as the stack held them.
    struct Selectors {
        DWORD dwSegCs;
        DWORD dwSegSs;
    };
    const Selectors kSelectors[] = {{0x23, 0x2b}, {0x00780023, 0xffff002b}};
    std::string folder = MakeFreshFolder("registers");
    std::string path = folder + "\\ErrorLog.txt";
    for (const Selectors& selectors : kSelectors) {
        SCOPED_TRACE(selectors.dwSegCs);
        HANDLE hFile = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, hFile);

        CONTEXT context = {};
        FillRegisters(&context);
        context.SegCs = selectors.dwSegCs;
        context.SegSs = selectors.dwSegSs;
        WriteRegisterSection(hFile, &context);
        ReportFlush(hFile);
        CloseHandle(hFile);

        EXPECT_EQ(kRegisterBlock, ReadWholeFile(path));
    }
    RemoveFolderTree(folder);
}

// For a program that dumps from a filter of its own: the dump names the fault as one of
// the thread that wrote it.
TEST(WriteMiniDump, NamesTheFaultOnTheRunningThread)
{
    std::string folder = MakeFreshFolder("minidump");
    std::string path = folder + "\\Crash.dmp";
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
    const ULONG_PTR parameters[2] = {0x1234, 0x5678};
    SehTryExcept([&] { RaiseException(0xE0001234, 0, 2, parameters); },
                 [&](EXCEPTION_POINTERS* pPointers) {
                     WriteMiniDump(hFile, pPointers);
                     return EXCEPTION_EXECUTE_HANDLER;
                 },
                 [] {});

    HANDLE hMapping = CreateFileMappingA(hFile, NULL, PAGE_READONLY, 0, 0, NULL);
    ASSERT_NE(static_cast<HANDLE>(NULL), hMapping) << "no dump was written";
    void* pDump = MapViewOfFile(hMapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(nullptr, pDump);
    MINIDUMP_DIRECTORY* pDirectory = nullptr;
    void* pStream = nullptr;
    ULONG nSize = 0;
    ASSERT_TRUE(MiniDumpReadDumpStream(pDump, ExceptionStream, &pDirectory, &pStream, &nSize));
    const MINIDUMP_EXCEPTION_STREAM* pException = static_cast<const MINIDUMP_EXCEPTION_STREAM*>(pStream);
    EXPECT_EQ(GetCurrentThreadId(), pException->ThreadId);
    EXPECT_EQ(0xE0001234u, pException->ExceptionRecord.ExceptionCode);
    EXPECT_EQ(2u, pException->ExceptionRecord.NumberParameters);
    EXPECT_EQ(0x5678u, pException->ExceptionRecord.ExceptionInformation[1]);
    ASSERT_TRUE(MiniDumpReadDumpStream(pDump, ThreadListStream, &pDirectory, &pStream, &nSize));
    const MINIDUMP_THREAD_LIST* pThreads = static_cast<const MINIDUMP_THREAD_LIST*>(pStream);
    bool bThisThread = false;
    for (ULONG32 i = 0; i < pThreads->NumberOfThreads; ++i)
        bThisThread = bThisThread || pThreads->Threads[i].ThreadId == GetCurrentThreadId();
    EXPECT_TRUE(bThisThread);
    UnmapViewOfFile(pDump);
    CloseHandle(hMapping);
    CloseHandle(hFile);
    RemoveFolderTree(folder);
}
