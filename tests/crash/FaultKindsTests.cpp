// Each kind of fault end to end: the host crashes in a process of its own, and its
// ErrorLog.txt, Crash.dmp, exit code and reporter start are checked against each other.
#include "CrashScenario.h"
#include "ReportChecks.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

const char kUnreadableCode[] = "?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ";

enum CodeBytes {
    kRecordedByHost,  // the host recorded the faulting instruction and its bytes
    kInThisProcess,   // a raised exception: the bytes at Eip, the same in this process
};

struct FaultKind {
    const char* pszFault;
    DWORD dwCode;
    const char* pszPhrase;
    CodeBytes codeBytes;
    const char* pszModule;      // null: the module that holds Eip in this process too
    // The line before the register block, "<access> location <address> caused ...": its
    // access words, null for no line.
    struct AccessLine {
        const char* pszAccess;
        ULONG_PTR nLocation;
    } accessLine;
};

const FaultKind kFaultKinds[] = {
    {"write", 0xC0000005, "an Access Violation", kRecordedByHost, "CrashHost.exe",
     {"Write to", 0x0}},
    {"read", 0xC0000005, "an Access Violation", kRecordedByHost, "CrashHost.exe",
     {"Read from", 0x0}},
    // Eip 0: VirtualQuery gives a null AllocationBase there, which names the executable.
    // The platform reports the fetch as an execute access (8).
    {"call", 0xC0000005, "an Access Violation", kRecordedByHost, "CrashHost.exe",
     {"Execute at", 0x0}},
    {"divide", 0xC0000094, "an Integer Divide by Zero", kRecordedByHost, "CrashHost.exe", {}},
    {"cpp", 0xE06D7363, "a Microsoft C++ Exception", kInThisProcess, nullptr, {}},
    {"unknown", 0xE0001234, "an Unknown exception type", kInThisProcess, nullptr, {}},
    // Garbage above the selectors of the raise's context: the report shows them as 16 bits.
    {"unknowndirty", 0xE0001234, "an Unknown exception type", kInThisProcess, nullptr, {}},
    {"avone", 0xC0000005, "an Access Violation", kInThisProcess, nullptr, {}},
    {"avexec", 0xC0000005, "an Access Violation", kInThisProcess, nullptr,
     {"Execute at", 0x1234}},
    // An access kind the platform does not define reads as a write, as it always has.
    {"avother", 0xC0000005, "an Access Violation", kInThisProcess, nullptr,
     {"Write to", 0x5678}},
    // Readable code bytes, then an unreadable page, in memory that is no module's.
    {"pageend", 0xC000001D, "an Illegal Instruction", kRecordedByHost, "Unknown", {}},
};

class FaultKinds : public ::testing::TestWithParam<FaultKind> {};

}  // namespace

TEST_P(FaultKinds, ReportDumpExitCodeAndReporterAgree)
{
    const FaultKind& kind = GetParam();
    CrashScenario scenario = MakeCrashScenario(std::string("kind-") + kind.pszFault);
    RunResult run = scenario.Run(kind.pszFault);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);

    // Crash.dmp: a minidump whose exception stream is this fault on the main thread.
    DumpException dump = ReadDumpException(scenario.DumpPath());
    ASSERT_TRUE(dump.bRead) << "no exception stream in " << scenario.DumpPath();
    EXPECT_EQ(kind.dwCode, dump.dwCode);
    EXPECT_EQ(InstructionPointer(&dump.context), dump.dwAddress);
    EXPECT_EQ(run.threadId, dump.dwThreadId);

    // x64's context keeps the selectors in 16-bit fields: nothing above them to mask.
    if (std::string(kind.pszFault) == "unknowndirty" && sizeof(dump.context.SegCs) > 2) {
        ASSERT_NE(0u, dump.context.SegCs & 0xFFFF0000u) << "the case no longer has garbage to mask";
    }

    ULONG_PTR dwEip = InstructionPointer(&dump.context);
    std::string codeBytes = CodeBytesInThisProcess(dwEip);
    if (kind.codeBytes == kRecordedByHost) {
        ASSERT_TRUE(scenario.ReadFaultRecord(&dwEip, &codeBytes));
        EXPECT_EQ(dwEip, InstructionPointer(&dump.context));
    }
    std::string module = kind.pszModule ? kind.pszModule : ModuleNameInThisProcess(dwEip);

    std::string report = scenario.Report();
    ASSERT_FALSE(report.empty());
    ExpectEveryLineEndsWithCrLf(report);

    std::string header = ReportHeader("CrashHost", kind.pszPhrase, kind.dwCode, module, dump.context,
                                      "ExceptionAttacher - AfxWinMain");
    EXPECT_EQ(header, report.substr(0, header.size()));

    // The access-violation line stands right before the register block, and nowhere else.
    size_t registers = report.find("\r\nContext:\r\n");
    ASSERT_NE(std::string::npos, registers);
    const std::string accessLine = kind.accessLine.pszAccess == nullptr
                                       ? std::string()
                                       : std::string(kind.accessLine.pszAccess) + " location " +
                                             HexWord(kind.accessLine.nLocation) + " caused an access violation.\r\n";
    if (accessLine.empty()) {
        EXPECT_EQ(std::string::npos, report.find("caused an access violation"));
    } else {
        ASSERT_GE(registers, accessLine.size());
        EXPECT_EQ(accessLine, report.substr(registers - accessLine.size(), accessLine.size()));
        EXPECT_EQ(std::string::npos, report.find("caused an access violation", registers));
    }

    std::string block = RegisterBlock(dump.context);
    EXPECT_EQ(block, report.substr(registers, block.size()));

    std::string bytesHeading = kCodeBytesHeading;
    size_t bytes = registers + block.size();
    EXPECT_EQ(bytesHeading + codeBytes + "\r\n", report.substr(bytes, bytesHeading.size() + 48 + 2));
    if (dwEip == 0) {
        EXPECT_EQ(kUnreadableCode, codeBytes);
    }
    EXPECT_EQ(StackPointer(&dump.context), StackSectionStart(report));

    const std::string endMarker = kEndMarker;
    ASSERT_GE(report.size(), endMarker.size());
    EXPECT_EQ(endMarker, report.substr(report.size() - endMarker.size()));

    EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FaultKinds, ::testing::ValuesIn(kFaultKinds),
                         [](const ::testing::TestParamInfo<FaultKind>& info) { return std::string(info.param.pszFault); });
