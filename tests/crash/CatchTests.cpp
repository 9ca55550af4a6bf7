// The faults that no frame handler and no filter of ours would see, end to end: a filter
// set after ours, a fault the platform drops at a callback boundary, a smashed chain of
// frame handlers. Each must still give a whole ErrorLog.txt, exit code -1, a readable
// dump and one reporter start. And the exceptions the program handles itself, which the
// vectored handler sees first: they leave nothing, and the program goes on.
#include "CrashScenario.h"
#include "ReportChecks.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

const char kVectored[] = "ExceptionAttacher - vectored exception handler";
// What CrashHost ends with when no fault ended it (its ExitInstance's result).
const DWORD kHostNormalExit = 3;

struct UnseenFault {
    const char* pszCase;
    const char* pszEvents;  // what the host recorded besides
};

const UnseenFault kUnseenFaults[] = {
    // The filter the program set still runs, after the report.
    {"filterreplaced", "their filter\r\n"},
    {"filterremoved", ""},
    // Wine drops these at KiUserCallbackDispatcher.
    {"crosssend", ""},
    {"wmcreate", ""},
    // Wine's DispatchMessage swallows it.
    {"timerproc", ""},
    // "unable to dispatch exception": only vectored handlers run. On x64 the frames' return
    // addresses are smashed: no unwind gets past the fault's caller.
    {"chainsmashed", ""},
    // The program's filter is asked first: declining, faulting or ending the process
    // itself, the fault is still reported.
    {"declinedreplaced", "their filter\r\n"},
    {"filterfaults", "their filter\r\n"},
    {"filterchains", "their filter\r\n"},
    {"filterterminates", "their filter\r\n"},
};

DWORD OwnCodeSelector()
{
    WORD wCs = 0;
    __asm__("movw %%cs, %0" : "=r"(wCs));
    return wCs;
}

class UnseenFaults : public ::testing::TestWithParam<UnseenFault> {};

void PrintTo(const UnseenFault& fault, std::ostream* pOut) { *pOut << fault.pszCase; }

}  // namespace

TEST_P(UnseenFaults, WholeReportDumpReporterAndExitMinusOne)
{
    const UnseenFault& fault = GetParam();
    CrashScenario scenario = MakeCrashScenario(std::string("catch-") + fault.pszCase);
    ASSERT_FALSE(CopyProgram(ProgramPath("FilterFixture.dll"), scenario.appDir, "FilterFixture.dll").empty());
    RunResult run = scenario.Run(fault.pszCase);
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.finished) << "still running at the run's timeout";
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    EXPECT_EQ(fault.pszEvents, scenario.Events());

    std::string report = scenario.Report();
    ASSERT_FALSE(report.empty()) << "no " << scenario.ReportPath();
    ExpectEveryLineEndsWithCrLf(report);
    const std::string endMarker = kEndMarker;
    ASSERT_GE(report.size(), endMarker.size());
    EXPECT_EQ(endMarker, report.substr(report.size() - endMarker.size())) << "the report is cut short";
    EXPECT_EQ(report.find(endMarker), report.size() - endMarker.size()) << "one report only";

    CONTEXT context = {};
    context.SegCs = OwnCodeSelector();
    std::string codeBytes;
    ASSERT_TRUE(scenario.ReadFaultRecord(&InstructionPointerField(context), &codeBytes));
    std::string header =
        ReportHeader("CrashHost", "an Access Violation", 0xC0000005, "CrashHost.exe", context, kVectored);
    EXPECT_EQ(header, report.substr(0, header.size()));
    EXPECT_NE(std::string::npos, report.find(kCodeBytesHeading + codeBytes + "\r\n"));

    DumpException dump = ReadDumpException(scenario.DumpPath());
    ASSERT_TRUE(dump.bRead) << scenario.DumpPath();
    EXPECT_EQ(0xC0000005u, dump.dwCode);
    EXPECT_EQ(InstructionPointer(&context), InstructionPointer(&dump.context));
    CrashScenario::ThreadRecord thread = scenario.ReadThreadRecord();
    if (thread.bRead) {
        EXPECT_EQ(thread.dwThreadId, dump.dwThreadId);
    }

    EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());
}

INSTANTIATE_TEST_SUITE_P(EveryPath, UnseenFaults, ::testing::ValuesIn(kUnseenFaults),
                         [](const ::testing::TestParamInfo<UnseenFault>& info) {
                             return std::string(info.param.pszCase);
                         });

// Each case raises and handles its exception (or the platform does, for the program)
// and then ends as a host without a fault.
class HandledExceptions : public ::testing::TestWithParam<const char*> {};

TEST_P(HandledExceptions, LeaveNothingAndTheProgramGoesOn)
{
    const char* pszCase = GetParam();
    CrashScenario scenario = MakeCrashScenario(std::string("handled-") + pszCase);
    ASSERT_FALSE(CopyProgram(ProgramPath("InitFaultFixture.dll"), scenario.appDir, "InitFaultFixture.dll").empty());
    ASSERT_FALSE(CopyProgram(ProgramPath("FilterFixture.dll"), scenario.appDir, "FilterFixture.dll").empty());
    RunResult run = scenario.Run(pszCase);
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(kHostNormalExit, run.exitCode);
    EXPECT_EQ("ExitInstance\r\nAfxWinTerm\r\nstatic destructor\r\n", scenario.Events());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(scenario.CrashFolder().c_str()))
        << "a crash folder at " << scenario.CrashFolder();
    EXPECT_EQ("", scenario.StubRecord());
}

INSTANTIATE_TEST_SUITE_P(FirstChance, HandledExceptions,
                         ::testing::Values("handledav", "guardpage", "threadnaming", "debugoutput", "cppcaught",
                                           "outerframe", "dllinit", "vectoredrepairsfirst", "vectoredrepairslast",
                                           "filterrepairs", "timerrepaired", "outermostown"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A vectored handler of the program's that faults inside the dispatch of its own fault,
// again and again, until the stack overflows and the thread dies: without more, the
// library's threads would keep the process alive. After ours it is reported at the
// overflow; ahead of ours nothing of ours sees it, and the process ends as without the
// library, once its own threads are gone.
struct RunawayCase {
    const char* pszCase;
    bool bReported;
};

const RunawayCase kRunawayCases[] = {
    {"vectoredfaults", true},       // added last, the fault in a created thread
    {"vectoredfaultsmain", true},   // added last, the fault on the main thread
    {"vectoredfaultsfirstmain", false},  // added first of all, the fault on the main thread
};

class RunawayHandler : public ::testing::TestWithParam<RunawayCase> {};

void PrintTo(const RunawayCase& runaway, std::ostream* pOut) { *pOut << runaway.pszCase; }

TEST_P(RunawayHandler, EndsTheProcessWithAReportWherePossible)
{
    const RunawayCase& runaway = GetParam();
    if (kOverflowEndsProcessAtOnce && runaway.bReported)
        GTEST_SKIP() << "the overflow it is reported at ends an x64 Wine process at once";
    CrashScenario scenario = MakeCrashScenario(std::string("catch-") + runaway.pszCase);
    RunResult run = scenario.Run(runaway.pszCase, 60000);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished) << "still running at the run's timeout";
    EXPECT_NE(kHostNormalExit, run.exitCode);
    std::string report = scenario.Report();
    if (!runaway.bReported) {
        EXPECT_EQ("", report);
        EXPECT_EQ("", scenario.StubRecord());
        return;
    }
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    ASSERT_FALSE(report.empty()) << "no " << scenario.ReportPath();
    EXPECT_EQ(0u, report.find("CrashHost caused a Stack Overflow (0xc00000fd) \r\n")) << report.substr(0, 200);
    EXPECT_NE(std::string::npos, report.find("\r\nException handler called in " + std::string(kVectored) + ".\r\n"));
    const std::string endMarker = kEndMarker;
    ASSERT_GE(report.size(), endMarker.size());
    EXPECT_EQ(endMarker, report.substr(report.size() - endMarker.size())) << "the report is cut short";
    EXPECT_TRUE(ReadDumpException(scenario.DumpPath()).bRead) << scenario.DumpPath();
    EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());
}

INSTANTIATE_TEST_SUITE_P(FaultingOnEveryException, RunawayHandler, ::testing::ValuesIn(kRunawayCases),
                         [](const ::testing::TestParamInfo<RunawayCase>& info) {
                             return std::string(info.param.pszCase);
                         });

// Faults that only the vectored handler sees go to a debugger: nothing is written.
class UnseenUnderDebugger : public ::testing::TestWithParam<const char*> {};

TEST_P(UnseenUnderDebugger, GoToTheDebuggerWithNothingWritten)
{
    const char* pszCase = GetParam();
    CrashScenario scenario = MakeCrashScenario(std::string("catch-debugger-") + pszCase);
    std::vector<std::string> lines;
    RunResult run = scenario.RunUnderDebugger(pszCase, &lines);
    ASSERT_TRUE(run.finished);
    ULONG_PTR dwEip = 0;
    std::string codeBytes;
    ASSERT_TRUE(scenario.ReadFaultRecord(&dwEip, &codeBytes));
    std::vector<std::string> firstChances = LinesStartingWith(lines, "exception first c0000005 " + HexWord(dwEip));
    EXPECT_FALSE(firstChances.empty()) << "the debugger never saw the fault";
    EXPECT_FALSE(FileExists(scenario.ReportPath()));
    EXPECT_FALSE(FileExists(scenario.DumpPath()));
    EXPECT_EQ("", scenario.StubRecord());
}

INSTANTIATE_TEST_SUITE_P(VectoredOnly, UnseenUnderDebugger, ::testing::Values("chainsmashed", "wmcreate", "timerproc"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
