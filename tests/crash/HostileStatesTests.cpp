// Crashes at bad moments, end to end in hosts of their own: another thread holding the
// heap, loader or PEB lock for ever, a broken process heap, a second fault in the
// shutdown, the dump or the reporter's start, a dump that never ends, a fault before
// WinMain. Each must still give a whole ErrorLog.txt and exit code -1 well within the
// run's timeout; the dump and the reporter's start only where the platform allows them.
#include "CrashScenario.h"
#include "ReportChecks.h"
#include "ReportWords.h"
#include "TestFiles.h"
#include "WineX64Limits.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

using namespace testsupport;

namespace {

const char kGuardedEntry[] = "ExceptionAttacher - AfxWinMain";
const char kUnhandled[] = "ExceptionAttacher - unhandled exception filter";

struct HostileState {
    const char* pszName;
    const char* pszHost;  // the program that dies, also its module in the header
    const char* pszCase;  // its command line
    DWORD dwCode;
    const char* pszPhrase;
    const char* pszLocation;
    bool bAtKnownPlace;   // the host recorded the faulting instruction
    bool bReadableDump;   // Crash.dmp holds the fault's exception stream
    bool bReporterStart;  // the reporter was started, once
};

// Under Wine 8 MiniDumpWriteDump allocates from the process heap, so it does not
// complete while another thread holds its lock: the library's own dump takes its place.
// On the broken heap the platform's dump faults inside the heap (the own dump follows).
// With the loader lock held, MiniDumpWriteDump blocks in its first call, GetModuleHandleW
// ("ntdll.dll"), which takes the loader lock; with the PEB lock held it blocks reading
// _NT_SYMBOL_PATH from the environment (seen with WINEDEBUG=+relay,+seh). The reporter
// is started in every one of these states: its process is made from parameters built at
// install, with no allocation and no PEB lock (CreateProcessW would wait for both and
// fault on the broken heap).
// A dump that never ends is given up for the library's own; nothing else is held, so the
// reporter can be started then.
const HostileState kStates[] = {
    {"heaplock", "CrashHost.exe", "heaplock", 0xC0000005, "an Access Violation", kGuardedEntry, true, true, true},
    {"allheapslock", "CrashHost.exe", "allheapslock", 0xC0000005, "an Access Violation", kGuardedEntry, true, true,
     true},
    {"loaderlock", "CrashHost.exe", "loaderlock", 0xC0000005, "an Access Violation", kGuardedEntry, true, true, true},
    {"peblock", "CrashHost.exe", "peblock", 0xC0000005, "an Access Violation", kGuardedEntry, true, true, true},
    {"heapbroken", "CrashHost.exe", "heapbroken", 0xC0000005, "an Access Violation", kGuardedEntry, true, true,
     true},
    {"exitfault", "CrashHost.exe", "exitfault", 0xC0000005, "an Access Violation", kGuardedEntry, true, true, true},
    {"dumpfault", "CrashHost.exe", "dumpfault", 0xC0000005, "an Access Violation", kGuardedEntry, true, true, true},
    {"reporterfault", "CrashHost.exe", "reporterfault", 0xC0000005, "an Access Violation", kGuardedEntry, true, true,
     false},
    {"overflowdumpfault", "CrashHost.exe", "overflowdumpfault", 0xC00000FD, "a Stack Overflow", kGuardedEntry, false,
     true, true},
    {"dumphang", "CrashHost.exe", "dumphang", 0xC0000005, "an Access Violation", kGuardedEntry, true, true, true},
    // A dump that is only slow, as on a loaded machine, still gets written.
    {"dumpslow", "CrashHost.exe", "dumpslow", 0xC0000005, "an Access Violation", kGuardedEntry, true, true, true},
    // The traces wait for a stuck monitor only a little, then go without it: whether its
    // mutex is held for ever or it never takes a text.
    {"monitorstuck", "CrashHost.exe", "monitorstuck", 0xC0000005, "an Access Violation", kGuardedEntry, true, true,
     true},
    {"monitornotready", "CrashHost.exe", "monitornotready", 0xC0000005, "an Access Violation", kGuardedEntry, true,
     true, true},
    // Before WinMain only the unhandled-exception filter can see a fault.
    {"ctorfault", "CrashHost.exe", "ctorfault", 0xC0000005, "an Access Violation", kUnhandled, true, true, true},
    {"plain_ctorfault", "PlainCrashHost.exe", "ctorfault", 0xC0000005, "an Access Violation", kUnhandled, true, true,
     true},
};

std::string ProgramName(const std::string& host) { return host.substr(0, host.size() - 4); }

// The code selector of this process; Wine gives every 32-bit process the same one.
DWORD OwnCodeSelector()
{
    WORD wCs = 0;
    __asm__("movw %%cs, %0" : "=r"(wCs));
    return wCs;
}

void PrintTo(const HostileState& state, std::ostream* pOut) { *pOut << state.pszName; }

class HostileStates : public ::testing::TestWithParam<HostileState> {};

std::string StateName(const ::testing::TestParamInfo<HostileState>& info) { return info.param.pszName; }

}  // namespace

TEST_P(HostileStates, WholeReportAndExitMinusOneWithinTheTimeout)
{
    const HostileState& state = GetParam();
    if (kOverflowEndsProcessAtOnce && state.dwCode == EXCEPTION_STACK_OVERFLOW)
        GTEST_SKIP() << "a stack overflow ends an x64 Wine process at once";
    if (std::string(state.pszName) == "heapbroken" && NotOnThisTree(kX64HeapAssertionHangs) != nullptr)
        GTEST_SKIP() << NotOnThisTree(kX64HeapAssertionHangs);
    CrashScenario scenario =
        MakeCrashScenario(std::string("hostile-") + state.pszName, "app", state.pszHost, std::string(), state.pszHost);
    ASSERT_FALSE(
        CopyProgram(ProgramPath("LoaderLockFixture.dll"), scenario.appDir, "LoaderLockFixture.dll").empty());
    RunResult run = scenario.Run(state.pszCase);
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.finished) << "still running at the run's timeout";
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    EXPECT_EQ(std::string::npos, scenario.Events().find(" not ")) << "the host's state: " << scenario.Events();

    std::string report = scenario.Report();
    ASSERT_FALSE(report.empty()) << "no " << scenario.ReportPath();
    ExpectEveryLineEndsWithCrLf(report);
    const std::string endMarker = kEndMarker;
    ASSERT_GE(report.size(), endMarker.size());
    EXPECT_EQ(endMarker, report.substr(report.size() - endMarker.size())) << "the report is cut short";
    EXPECT_EQ(report.find(endMarker), report.size() - endMarker.size()) << "one report only";

    DumpException dump = ReadDumpException(scenario.DumpPath());
    EXPECT_EQ(state.bReadableDump, dump.bRead) << scenario.DumpPath();
    if (dump.bRead) {
        EXPECT_EQ(state.dwCode, dump.dwCode);
    }

    // The header with the fault's Eip: the host's record, else the dump's; a fault at no
    // known place without a dump (the overflow's recursion) leaves only the report's own.
    CONTEXT context = {};
    context.SegCs = OwnCodeSelector();
    std::string codeBytes;
    std::string module = state.pszHost;
    std::string opening = ProgramName(state.pszHost) + " caused " + state.pszPhrase + " (0x" + Hex8(state.dwCode) +
                          ") \r\nin module " + module + " at ";
    if (state.bAtKnownPlace) {
        ASSERT_TRUE(scenario.ReadFaultRecord(&InstructionPointerField(context), &codeBytes));
        if (dump.bRead) {
            EXPECT_EQ(InstructionPointer(&context), InstructionPointer(&dump.context));
        }
    } else if (dump.bRead) {
        InstructionPointerField(context) = InstructionPointer(&dump.context);
    } else if (report.size() > opening.size() + 5 + kWordDigits) {
        InstructionPointerField(context) = strtoull(report.substr(opening.size() + 5, kWordDigits).c_str(), NULL, 16);
    }
    std::string header =
        ReportHeader(ProgramName(state.pszHost), state.pszPhrase, state.dwCode, module, context, state.pszLocation);
    EXPECT_EQ(header, report.substr(0, header.size()));
    if (!codeBytes.empty()) {
        EXPECT_NE(std::string::npos, report.find(kCodeBytesHeading + codeBytes + "\r\n"));
    }

    EXPECT_EQ(state.bReporterStart ? scenario.ReporterStart(state.pszHost) : std::string(), scenario.StubRecord());
}

INSTANTIATE_TEST_SUITE_P(EveryState, HostileStates, ::testing::ValuesIn(kStates), StateName);

// A text report that breaks off, by a second fault in it or by never ending: what it had
// written stays (cut, without the end marker), nothing else follows, and the process
// still ends with -1: at once after the fault, at the text's bound after the hang.
struct CutReport {
    const char* pszName;
    const char* pszCase;
};

class CutReports : public ::testing::TestWithParam<CutReport> {};

TEST_P(CutReports, KeepWhatWasWrittenAndEndWithMinusOne)
{
    const CutReport& cut = GetParam();
    CrashScenario scenario = MakeCrashScenario(std::string("cut-") + cut.pszName);
    RunResult run = scenario.Run(cut.pszCase);
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.finished) << "still running at the run's timeout";
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    EXPECT_EQ(std::string::npos, scenario.Events().find(" not ")) << "the host's state: " << scenario.Events();

    std::string report = scenario.Report();
    const std::string opening = "CrashHost caused an Access Violation (0xc0000005) \r\nin module CrashHost.exe at ";
    EXPECT_EQ(opening, report.substr(0, opening.size())) << "what was written before the break is kept";
    EXPECT_NE(std::string::npos, report.find("Exception handler called in ExceptionAttacher - AfxWinMain.\r\n"));
    EXPECT_EQ(std::string::npos, report.find(kEndMarker));
    EXPECT_FALSE(ReadDumpException(scenario.DumpPath()).bRead);
    EXPECT_EQ("", scenario.StubRecord());
}

const CutReport kCutReports[] = {{"textfault", "textfault"}, {"texthang", "texthang"}};

INSTANTIATE_TEST_SUITE_P(Both, CutReports, ::testing::ValuesIn(kCutReports),
                         [](const ::testing::TestParamInfo<CutReport>& info) { return std::string(info.param.pszName); });
