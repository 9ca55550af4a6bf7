// A second fault inside the crash path's own dump step, end to end: in the mending of the
// platform's dump, in the own dump written on the faulting thread, and in the own dump
// written on the watch thread in place of a stuck one (on the faulting thread or on the
// writer thread). ErrorLog.txt stays whole, the
// reporter starts once, and the process ends with -1 within the dump's bounds.
#include "CrashScenario.h"
#include "ReportChecks.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

struct StepFault {
    const char* pszFault;
    bool bPlatformDump;  // the platform's dump was written before the fault, and stays
};

const StepFault kStepFaults[] = {
    {"mendfault", true},
    {"owndumpfault", false},
    {"owndumpfaultstalled", false},
    // The stuck dump on the writer thread, and the faulting thread waiting for it.
    {"owndumpfaultstalledwriter", false},
};

void PrintTo(const StepFault& stepFault, std::ostream* pOut) { *pOut << stepFault.pszFault; }

class DumpStepFault : public ::testing::TestWithParam<StepFault> {};

}  // namespace

TEST_P(DumpStepFault, KeepsTheReportWholeAndStartsTheReporterOnce)
{
    const StepFault& stepFault = GetParam();
    CrashScenario scenario = MakeCrashScenario(std::string("stepfault-") + stepFault.pszFault);
    DWORD dwStart = GetTickCount();
    RunResult run = scenario.Run(stepFault.pszFault, 60000);
    DWORD dwElapsed = GetTickCount() - dwStart;
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.finished) << "still running at the run's timeout";
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    EXPECT_LT(dwElapsed, 30000u);
    EXPECT_EQ(std::string::npos, scenario.Events().find(" not ")) << "the host's state: " << scenario.Events();

    std::string report = scenario.Report();
    const std::string endMarker = kEndMarker;
    ASSERT_GE(report.size(), endMarker.size()) << "no whole " << scenario.ReportPath();
    EXPECT_EQ(endMarker, report.substr(report.size() - endMarker.size()));
    EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());
    if (stepFault.bPlatformDump) {
        DumpException exception = ReadDumpException(scenario.DumpPath());
        EXPECT_TRUE(exception.bRead) << "the platform's dump, unmended, is gone";
        EXPECT_EQ(0xC0000005u, exception.dwCode);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDumpStep, DumpStepFault, ::testing::ValuesIn(kStepFaults),
                         [](const ::testing::TestParamInfo<StepFault>& info) {
                             return std::string(info.param.pszFault);
                         });
