// The reporter's start through CreateProcessA, which the crash path takes when the
// prepared start is unavailable (no NtCreateUserProcess, as before Windows Vista) or
// refused at the fault: one start, with the command line the prepared start would give.
#include "CrashScenario.h"
#include "ReportChecks.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

struct Fallback {
    const char* pszCase;
    const char* pszEvents;  // what the host saw of the library's NtCreateUserProcess
};

const Fallback kFallbacks[] = {
    {"unavailable", "asked for NtCreateUserProcess\r\n"},
    {"refused", "asked for NtCreateUserProcess\r\nNtCreateUserProcess refused\r\n"},
};

void PrintTo(const Fallback& fallback, std::ostream* pOut) { *pOut << fallback.pszCase; }

class ReporterFallback : public ::testing::TestWithParam<Fallback> {};

const char kHost[] = "ReporterFallbackHost.exe";

}  // namespace

TEST_P(ReporterFallback, StartsTheReporterOnceWithItsCommandLine)
{
    const Fallback& fallback = GetParam();
    CrashScenario scenario =
        MakeCrashScenario(std::string("fallback-") + fallback.pszCase, "app", kHost, std::string(), kHost);
    RunResult run = scenario.Run(fallback.pszCase);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    EXPECT_EQ(fallback.pszEvents, scenario.Events());

    std::string report = scenario.Report();
    const std::string endMarker = kEndMarker;
    ASSERT_GE(report.size(), endMarker.size());
    EXPECT_EQ(endMarker, report.substr(report.size() - endMarker.size()));
    EXPECT_EQ(scenario.ReporterStart(kHost), scenario.StubRecord());
}

INSTANTIATE_TEST_SUITE_P(EveryFallback, ReporterFallback, ::testing::ValuesIn(kFallbacks),
                         [](const ::testing::TestParamInfo<Fallback>& info) { return std::string(info.param.pszCase); });
