// Throws of MSVC-built code that nothing catches, end to end: the report names the thrown
// type from the throw's description, and a hostile description leaves the report whole,
// without the note, and the process ends as for any fault.
#include "CrashScenario.h"
#include "ReportChecks.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

struct Throw {
    const char* pszFault;
    const char* pszNote;  // the line after the handler line; null for none
};

const Throw kThrows[] = {
    {"msvcthrow", "Uncaught C++ exception of type std::runtime_error"},
    {"msvcwildinfo", nullptr},
    {"msvcunterminated", nullptr},
    {"msvccircle", nullptr},
    // The code without the runtime's magic and parameters.
    {"cpp", nullptr},
};

void PrintTo(const Throw& thrown, std::ostream* pOut) { *pOut << thrown.pszFault; }

class MsvcThrows : public ::testing::TestWithParam<Throw> {};

}  // namespace

TEST_P(MsvcThrows, NameTheThrownTypeWhenItCanBeRead)
{
    const Throw& thrown = GetParam();
    CrashScenario scenario = MakeCrashScenario(std::string("msvc-") + thrown.pszFault);
    RunResult run = scenario.Run(thrown.pszFault);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);

    DumpException dump = ReadDumpException(scenario.DumpPath());
    ASSERT_TRUE(dump.bRead) << "no exception stream in " << scenario.DumpPath();
    EXPECT_EQ(0xE06D7363u, dump.dwCode);

    std::string report = scenario.Report();
    ASSERT_FALSE(report.empty());
    ExpectEveryLineEndsWithCrLf(report);
    std::string header = ReportHeader("CrashHost", "a Microsoft C++ Exception", 0xE06D7363,
                                      ModuleNameInThisProcess(InstructionPointer(&dump.context)), dump.context,
                                      "ExceptionAttacher - AfxWinMain") +
                         (thrown.pszNote ? std::string(thrown.pszNote) + "\r\n" : std::string()) +
                         "Error occurred at ";
    EXPECT_EQ(header, report.substr(0, header.size()));
    EXPECT_EQ(std::string::npos, report.find("Uncaught", header.size()));

    const std::string endMarker = kEndMarker;
    ASSERT_GE(report.size(), endMarker.size());
    EXPECT_EQ(endMarker, report.substr(report.size() - endMarker.size()));
    EXPECT_EQ(report.find(endMarker), report.size() - endMarker.size()) << "one report only";
    EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());
}

INSTANTIATE_TEST_SUITE_P(EveryThrow, MsvcThrows, ::testing::ValuesIn(kThrows),
                         [](const ::testing::TestParamInfo<Throw>& info) { return std::string(info.param.pszFault); });
