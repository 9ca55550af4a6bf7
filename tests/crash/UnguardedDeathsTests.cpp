// The deaths that no guard of the program sees, end to end in hosts of their own: each
// must end as a guarded fault does, with a whole report of the thread that died, its
// dump, one reporter start and exit code -1; under a debugger with both files written
// and the fault passed on.
#include "CrashScenario.h"
#include "ReportChecks.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

const char kUnhandled[] = "ExceptionAttacher - unhandled exception filter";
const char kTerminate[] = "ExceptionAttacher - terminate handler";
const char kAbort[] = "ExceptionAttacher - abort handler";
const char kGuardedEntry[] = "ExceptionAttacher - AfxWinMain";

struct Death {
    const char* pszName;
    const char* pszHost;  // the program that dies
    const char* pszCase;  // its command line
    DWORD dwCode;
    const char* pszPhrase;
    const char* pszLocation;
    const char* pszNote;     // the line after the handler line, or null for none
    const char* pszModule;   // null: the module that holds Eip in this process too
    bool bOtherThread;       // not the main thread dies
    bool bAtKnownPlace;      // the host recorded the faulting instruction
    // A fault outside every guard: with a debugger attached the platform hands it to the
    // debugger without calling the process's unhandled-exception filter.
    bool bWrittenUnderDebugger;
};

const Death kDeaths[] = {
    {"thread", "CrashHost.exe", "thread", 0xC0000005, "an Access Violation", kUnhandled, nullptr, "CrashHost.exe",
     true, true, false},
    {"beginthreadex", "CrashHost.exe", "beginthreadex", 0xC0000005, "an Access Violation", kUnhandled, nullptr,
     "CrashHost.exe", true, true, false},
    {"throw", "CrashHost.exe", "throw", 0xE06D7363, "a Microsoft C++ Exception", kTerminate,
     "Uncaught C++ exception of type std::runtime_error: boom", nullptr, false, false, true},
    {"throwint", "CrashHost.exe", "throwint", 0xE06D7363, "a Microsoft C++ Exception", kTerminate,
     "Uncaught C++ exception of type int", nullptr, false, false, true},
    // The text holds a tab, which shows as '?'.
    {"stdthread", "CrashHost.exe", "stdthread", 0xE06D7363, "a Microsoft C++ Exception", kTerminate,
     "Uncaught C++ exception of type std::logic_error: thread?boom", nullptr, true, false, true},
#ifdef _WIN64
    // No frame of the runtime's takes it to terminate: the platform's thread start hands
    // GCC's raise to the unhandled-exception filter.
    {"throwthread", "CrashHost.exe", "throwthread", 0x20474343, "an Unknown exception type", kUnhandled,
     "Uncaught C++ exception of type std::runtime_error: boom", nullptr, true, false, false},
#else
    {"throwthread", "CrashHost.exe", "throwthread", 0xE06D7363, "a Microsoft C++ Exception", kTerminate,
     "Uncaught C++ exception of type std::runtime_error: boom", nullptr, true, false, true},
#endif
    {"abort", "CrashHost.exe", "abort", 0x40000015, "a Fatal Application Exit", kAbort, nullptr, nullptr, false,
     false, true},
    {"terminate", "CrashHost.exe", "terminate", 0x40000015, "a Fatal Application Exit", kTerminate, nullptr, nullptr,
     false, false, true},
    // The toolchain's table entry for a pure function is empty: the call goes to address 0.
    {"purevirtual", "CrashHost.exe", "purevirtual", 0xC0000005, "an Access Violation", kGuardedEntry, nullptr,
     "CrashHost.exe", false, false, true},
    {"overflow", "CrashHost.exe", "overflow", 0xC00000FD, "a Stack Overflow", kGuardedEntry, nullptr, "CrashHost.exe",
     false, false, true},
    {"heapoverrun", "CrashHost.exe", "heapoverrun", 0xC0000005, "an Access Violation", kGuardedEntry, nullptr,
     "CrashHost.exe", false, true, true},
    {"plain_thread", "PlainCrashHost.exe", "thread", 0xC0000005, "an Access Violation", kUnhandled, nullptr,
     "PlainCrashHost.exe", true, true, false},
    {"plain_throw", "PlainCrashHost.exe", "throw", 0xE06D7363, "a Microsoft C++ Exception", kTerminate,
     "Uncaught C++ exception of type std::runtime_error: boom", nullptr, false, false, true},
    {"plain_abort", "PlainCrashHost.exe", "abort", 0x40000015, "a Fatal Application Exit", kAbort, nullptr, nullptr,
     false, false, true},
    {"plain_overflow", "PlainCrashHost.exe", "overflow", 0xC00000FD, "a Stack Overflow", "PlainCrashHost - WinMain",
     nullptr, "PlainCrashHost.exe", false, false, true},
};

std::string ProgramName(const std::string& host) { return host.substr(0, host.size() - 4); }

CrashScenario MakeDeathScenario(const Death& death, const std::string& tag)
{
    return MakeCrashScenario(tag + death.pszName, "app", death.pszHost, std::string(), death.pszHost);
}

const std::vector<std::string> kFullTraces = {
    "trace Brakmoor: Exception caught.\\n",
    "trace Brakmoor: Log file created.\\n",
    "trace Brakmoor: Writing minidump.\\r\\n",
    "trace Brakmoor: Minidump file created.\\n",
};

// "exception first|second <code> <address> <thread>" without the address.
std::vector<std::string> ChancesWithThreads(const std::vector<std::string>& lines)
{
    std::vector<std::string> chances;
    for (const std::string& line : LinesStartingWith(lines, "exception ")) {
        std::vector<std::string> words;
        size_t start = 0;
        for (size_t space; (space = line.find(' ', start)) != std::string::npos; start = space + 1)
            words.push_back(line.substr(start, space - start));
        words.push_back(line.substr(start));
        if (words.size() == 5)
            chances.push_back(words[1] + " " + words[2] + " " + words[4]);
    }
    return chances;
}

void PrintTo(const Death& death, std::ostream* pOut) { *pOut << death.pszName; }

class Deaths : public ::testing::TestWithParam<Death> {};

std::string DeathName(const ::testing::TestParamInfo<Death>& info) { return info.param.pszName; }

}  // namespace

TEST_P(Deaths, EndAsAGuardedFaultDoes)
{
    const Death& death = GetParam();
    if (kOverflowEndsProcessAtOnce && death.dwCode == EXCEPTION_STACK_OVERFLOW)
        GTEST_SKIP() << "a stack overflow ends an x64 Wine process at once";
    CrashScenario scenario = MakeDeathScenario(death, "death-");
    RunResult run = scenario.Run(death.pszCase);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);

    CrashScenario::ThreadRecord thread = scenario.ReadThreadRecord();
    ASSERT_TRUE(thread.bRead);
    EXPECT_EQ(death.bOtherThread, thread.dwThreadId != run.threadId);

    DumpException dump = ReadDumpException(scenario.DumpPath());
    ASSERT_TRUE(dump.bRead) << "no exception stream in " << scenario.DumpPath();
    EXPECT_EQ(death.dwCode, dump.dwCode);
    EXPECT_EQ(thread.dwThreadId, dump.dwThreadId) << "the dump names the thread that died";
    // Selectors are 16 bits wide; nothing of a raise's stack may show above them.
    EXPECT_EQ(0u, dump.context.SegCs & 0xFFFF0000u);
    EXPECT_EQ(0u, dump.context.SegSs & 0xFFFF0000u);

    ULONG_PTR dwEip = InstructionPointer(&dump.context);
    // In the host's own code the bytes are its image's; elsewhere (a system module, or no
    // module at all) the same in this process.
    std::string codeBytes = CodeBytesInImageFile(scenario.hostPath, dwEip);
    if (codeBytes.empty())
        codeBytes = CodeBytesInThisProcess(dwEip);
    if (death.bAtKnownPlace) {
        ASSERT_TRUE(scenario.ReadFaultRecord(&dwEip, &codeBytes));
        EXPECT_EQ(dwEip, InstructionPointer(&dump.context));
    }
    std::string module = death.pszModule ? death.pszModule : ModuleNameInThisProcess(dwEip);

    std::string report = scenario.Report();
    ASSERT_FALSE(report.empty());
    ExpectEveryLineEndsWithCrLf(report);
    std::string header =
        ReportHeader(ProgramName(death.pszHost), death.pszPhrase, death.dwCode, module, dump.context,
                     death.pszLocation) +
        (death.pszNote ? std::string(death.pszNote) + "\r\n" : std::string()) + "Error occurred at ";
    EXPECT_EQ(header, report.substr(0, header.size()));

    std::string block = RegisterBlock(dump.context);
    size_t registers = report.find(block);
    ASSERT_NE(std::string::npos, registers) << "the report's registers are the dump's";
    std::string bytes = kCodeBytesHeading + codeBytes + "\r\n";
    EXPECT_EQ(bytes, report.substr(registers + block.size(), bytes.size()));

    // The stack dump is the dying thread's, from its stack pointer on.
    EXPECT_EQ(StackPointer(&dump.context), StackSectionStart(report));
    EXPECT_GE(StackPointer(&dump.context), thread.dwStackAllocationBase);
    EXPECT_LT(StackPointer(&dump.context), thread.dwStackBase);

    const std::string endMarker = kEndMarker;
    ASSERT_GE(report.size(), endMarker.size());
    EXPECT_EQ(endMarker, report.substr(report.size() - endMarker.size()));
    EXPECT_EQ(report.find(endMarker), report.size() - endMarker.size()) << "one report only";

    EXPECT_EQ(scenario.ReporterStart(death.pszHost), scenario.StubRecord());
}

TEST_P(Deaths, UnderADebuggerPassTheFaultOnWithoutReporter)
{
    const Death& death = GetParam();
    if (kOverflowEndsProcessAtOnce && death.dwCode == EXCEPTION_STACK_OVERFLOW)
        GTEST_SKIP() << "a stack overflow ends an x64 Wine process at once";
    CrashScenario scenario = MakeDeathScenario(death, "death-debugger-");
    std::vector<std::string> lines;
    RunResult run = scenario.RunUnderDebugger(death.pszCase, &lines);
    ASSERT_TRUE(run.finished);

    EXPECT_EQ(death.bWrittenUnderDebugger ? kFullTraces : std::vector<std::string>(),
              LinesStartingWith(lines, "trace "));
    EXPECT_EQ(death.bWrittenUnderDebugger, FileExists(scenario.ReportPath()));
    EXPECT_EQ(death.bWrittenUnderDebugger, FileExists(scenario.DumpPath()));
    EXPECT_FALSE(FileExists(scenario.stubPath + ".cmdline")) << "reporter started";

    CrashScenario::ThreadRecord thread = scenario.ReadThreadRecord();
    ASSERT_TRUE(thread.bRead);
    // The fault's first and second chance on the thread that died; between them only the
    // faults of the writer's own guarded reads (code bytes at address 0) on that thread.
    std::string tail = Hex8(death.dwCode) + " " + std::to_string(thread.dwThreadId);
    std::vector<std::string> chances = ChancesWithThreads(lines);
    if (kThrowsAreRaised && death.dwCode == 0xE06D7363) {
        // The throw itself, before terminate raises its own code.
        ASSERT_FALSE(chances.empty());
        EXPECT_EQ("first " + Hex8(kGccThrowCode) + " " + std::to_string(thread.dwThreadId), chances.front());
        chances.erase(chances.begin());
    }
    ASSERT_GE(chances.size(), 2u);
    EXPECT_EQ("second " + tail, chances.back());
    chances.pop_back();
    for (const std::string& chance : chances)
        EXPECT_EQ("first " + tail, chance);
}

INSTANTIATE_TEST_SUITE_P(EveryDeath, Deaths, ::testing::ValuesIn(kDeaths), DeathName);

// The heap calls of the program's own code once the report has begun: none. The
// heapcall case makes one itself right after the first trace, which the log must show.
class DeathAllocations : public ::testing::TestWithParam<Death> {};

TEST_P(DeathAllocations, NoHeapCallAfterTheFirstTrace)
{
    const Death& death = GetParam();
    if (kOverflowEndsProcessAtOnce && death.dwCode == EXCEPTION_STACK_OVERFLOW)
        GTEST_SKIP() << "a stack overflow ends an x64 Wine process at once";
    CrashScenario scenario = MakeDeathScenario(death, "death-heap-");
    RunResult run = scenario.Run(std::string(death.pszCase) + " countheap");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);

    bool bLogFound = false;
    std::vector<std::string> calls = SplitLines(ReadWholeFile(scenario.hostPath + ".allocations", &bLogFound));
    ASSERT_TRUE(bLogFound);
    std::vector<std::string> expected;
    if (std::string(death.pszName) == "heapcall")
        expected.push_back("HeapAlloc 24");
    EXPECT_EQ(expected, calls);
}

// The host's own heap call, a guarded fault on the main thread, then one death of each path.
std::vector<Death> AllocationCases()
{
    std::vector<Death> cases = {
        {"heapcall", "CrashHost.exe", "heapcall", 0, "", "", nullptr, nullptr, false, false, true},
        {"write", "CrashHost.exe", "write", 0, "", "", nullptr, nullptr, false, false, true},
    };
    for (const std::string name : {"thread", "throw", "stdthread", "abort", "overflow", "heapoverrun"}) {
        for (const Death& death : kDeaths) {
            if (name == death.pszName)
                cases.push_back(death);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPath, DeathAllocations, ::testing::ValuesIn(AllocationCases()), DeathName);

TEST(DeathsAtOnce, SecondFaultWhileTheFirstIsWrittenWritesAndTracesNothing)
{
    CrashScenario scenario = MakeCrashScenario("death-concurrent");
    RunResult run = scenario.Run("concurrent");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);

    DumpException dump = ReadDumpException(scenario.DumpPath());
    ASSERT_TRUE(dump.bRead);
    EXPECT_EQ(run.threadId, dump.dwThreadId);
    std::string report = scenario.Report();
    std::string header = ReportHeader("CrashHost", "an Access Violation", 0xC0000005, "CrashHost.exe", dump.context,
                                      kGuardedEntry);
    EXPECT_EQ(header, report.substr(0, header.size()));
    const std::string endMarker = kEndMarker;
    EXPECT_EQ(report.find(endMarker), report.size() - endMarker.size());
    EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());

    // Every trace came from the main thread; the second thread faulted and waited.
    std::string main = std::to_string(run.threadId);
    std::vector<std::string> traces = SplitLines(ReadWholeFile(scenario.hostPath + ".traces"));
    std::vector<std::string> expected = {
        main + " Brakmoor: Exception caught.",
        "",  // the second thread's id, checked below
        main + " Brakmoor: Log file created.",
        main + " Brakmoor: Writing minidump.",
        main + " Brakmoor: Minidump file created.",
    };
    ASSERT_EQ(expected.size(), traces.size());
    ASSERT_EQ(0u, traces[1].find("second "));
    EXPECT_NE("second " + main, traces[1]);
    expected[1] = traces[1];
    EXPECT_EQ(expected, traces);
}
