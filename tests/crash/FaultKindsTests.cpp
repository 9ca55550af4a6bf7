// Each kind of fault end to end: the host crashes in a process of its own, and its
// ErrorLog.txt, Crash.dmp, exit code and reporter start are checked against each other.
#include "CrashScenario.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

std::string RegisterBlock(const CONTEXT& c)
{
    char szBlock[512];
    wsprintfA(szBlock,
              "\r\nContext:\r\n"
              "EDI:    0x%08x  ESI: 0x%08x  EAX:   0x%08x\r\n"
              "EBX:    0x%08x  ECX: 0x%08x  EDX:   0x%08x\r\n"
              "EIP:    0x%08x  EBP: 0x%08x  SegCs: 0x%08x\r\n"
              "EFlags: 0x%08x  ESP: 0x%08x  SegSs: 0x%08x\r\n",
              c.Edi, c.Esi, c.Eax, c.Ebx, c.Ecx, c.Edx, c.Eip, c.Ebp, c.SegCs, c.EFlags, c.Esp, c.SegSs);
    return szBlock;
}

// The code-byte line as the report must show it for bytes of this process (system
// modules lie at the same address in every process).
std::string CodeBytesInThisProcess(DWORD dwEip)
{
    std::string line;
    for (DWORD i = 0; i < 16; ++i) {
        BYTE byte = 0;
        SIZE_T nRead = 0;
        char szEntry[8] = "?? ";
        if (ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<LPCVOID>(dwEip + i), &byte, 1, &nRead) &&
            nRead == 1)
            wsprintfA(szEntry, "%02x ", byte);
        line += szEntry;
    }
    return line;
}

std::string ModuleNameInThisProcess(DWORD dwAddress)
{
    MEMORY_BASIC_INFORMATION memory;
    char szPath[MAX_PATH] = {};
    if (!VirtualQuery(reinterpret_cast<LPCVOID>(dwAddress), &memory, sizeof(memory)) ||
        !GetModuleFileNameA(static_cast<HMODULE>(memory.AllocationBase), szPath, MAX_PATH - 2))
        return "Unknown";
    std::string path = szPath;
    return path.substr(path.find_last_of('\\') + 1);
}

struct FaultKind {
    const char* pszFault;
    DWORD dwCode;
    const char* pszPhrase;
    bool bAtKnownPlace;    // the host recorded the faulting instruction
    const char* pszModule; // null: the module that holds Eip in this process too
};

const FaultKind kFaultKinds[] = {
    {"write", 0xC0000005, "an Access Violation", true, "CrashHost.exe"},
    {"read", 0xC0000005, "an Access Violation", true, "CrashHost.exe"},
    // Eip 0: VirtualQuery gives a null AllocationBase there, which names the executable.
    {"call", 0xC0000005, "an Access Violation", true, "CrashHost.exe"},
    {"divide", 0xC0000094, "an Integer Divide by Zero", true, "CrashHost.exe"},
    {"cpp", 0xE06D7363, "a Microsoft C++ Exception", false, nullptr},
    {"unknown", 0xE0001234, "an Unknown exception type", false, nullptr},
    {"avone", 0xC0000005, "an Access Violation", false, nullptr},
    {"avexec", 0xC0000005, "an Access Violation", false, nullptr},
    // Readable code bytes, then an unreadable page, in memory that is no module's.
    {"pageend", 0xC000001D, "an Illegal Instruction", true, "Unknown"},
};

void CheckEveryLineEndsWithCrLf(const std::string& report)
{
    for (size_t i = 0; i < report.size(); ++i) {
        if (report[i] == '\n') {
            ASSERT_TRUE(i > 0 && report[i - 1] == '\r') << "bare LF at " << i;
        }
        if (report[i] == '\r') {
            ASSERT_TRUE(i + 1 < report.size() && report[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ("\r\n", report.substr(report.size() - 2));
}

}  // namespace

TEST(FaultKinds, ReportDumpExitCodeAndReporterAgree)
{
    for (const FaultKind& kind : kFaultKinds) {
        SCOPED_TRACE(kind.pszFault);
        CrashScenario scenario = MakeCrashScenario(std::string("kind-") + kind.pszFault);
        RunResult run = scenario.Run(kind.pszFault);
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(0xFFFFFFFFu, run.exitCode);

        // Crash.dmp: a minidump whose exception stream is this fault on the main thread.
        DumpException dump = ReadDumpException(scenario.DumpPath());
        ASSERT_TRUE(dump.bRead) << "no exception stream in " << scenario.DumpPath();
        EXPECT_EQ(kind.dwCode, dump.dwCode);
        EXPECT_EQ(dump.context.Eip, dump.dwAddress);
        EXPECT_EQ(run.threadId, dump.dwThreadId);

        DWORD dwEip = dump.context.Eip;
        std::string codeBytes = CodeBytesInThisProcess(dwEip);
        if (kind.bAtKnownPlace) {
            ASSERT_TRUE(scenario.ReadFaultRecord(&dwEip, &codeBytes));
            EXPECT_EQ(dwEip, dump.context.Eip);
        }
        std::string module = kind.pszModule ? kind.pszModule : ModuleNameInThisProcess(dwEip);

        std::string report = scenario.Report();
        ASSERT_FALSE(report.empty());
        CheckEveryLineEndsWithCrLf(report);

        char szSegCs[8];
        wsprintfA(szSegCs, "%04x", dump.context.SegCs);
        std::string header = std::string("CrashHost caused ") + kind.pszPhrase + " (0x" + Hex8(kind.dwCode) +
                             ") \r\nin module " + module + " at " + szSegCs + ":" + Hex8(dwEip) + ".\r\n\r\n" +
                             "Exception handler called in ExceptionAttacher - AfxWinMain.\r\n";
        EXPECT_EQ(header, report.substr(0, header.size()));

        // The access-violation line stands right before the register block, as the record says.
        size_t registers = report.find("\r\nContext:\r\n");
        ASSERT_NE(std::string::npos, registers);
        std::string accessLine;
        if (kind.dwCode == 0xC0000005 && dump.nParameters >= 2)
            accessLine = std::string(dump.parameters[0] == 0 ? "Read from" : "Write to") + " location " +
                         Hex8(dump.parameters[1]) + " caused an access violation.\r\n";
        if (accessLine.empty()) {
            EXPECT_EQ(std::string::npos, report.find("caused an access violation"));
        } else {
            ASSERT_GE(registers, accessLine.size());
            EXPECT_EQ(accessLine, report.substr(registers - accessLine.size(), accessLine.size()));
            EXPECT_EQ(std::string::npos, report.find("caused an access violation", registers));
        }
        const std::string fault = kind.pszFault;
        if (fault == "write" || fault == "read" || fault == "call") {
            EXPECT_FALSE(accessLine.empty()) << "a processor's access violation carries two parameters";
        }
        if (fault == "avone") {
            EXPECT_EQ("", accessLine);
        }
        if (fault == "avexec") {
            EXPECT_EQ("Write to location 00001234 caused an access violation.\r\n", accessLine);
        }
        if (fault == "write") {
            EXPECT_EQ("Write to location 00000000 caused an access violation.\r\n", accessLine);
        }
        if (fault == "read") {
            EXPECT_EQ("Read from location 00000000 caused an access violation.\r\n", accessLine);
        }

        std::string block = RegisterBlock(dump.context);
        EXPECT_EQ(block, report.substr(registers, block.size()));

        std::string bytesHeading = "\r\nBytes at CS:EIP:\r\n";
        size_t bytes = registers + block.size();
        EXPECT_EQ(bytesHeading + codeBytes + "\r\n", report.substr(bytes, bytesHeading.size() + 48 + 2));
        if (fault == "call") {
            EXPECT_EQ("?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ", codeBytes);
        }

        const std::string endMarker = "\r\n===== [end of Crash\\ErrorLog.txt] =====\r\n";
        ASSERT_GE(report.size(), endMarker.size());
        EXPECT_EQ(endMarker, report.substr(report.size() - endMarker.size()));

        EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());
        scenario.Remove();
    }
}
