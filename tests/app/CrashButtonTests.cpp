// The five crash buttons, pressed by their mnemonics: the report, the dump and the
// reporter that each crash leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppSession.h"
#include "TestFiles.h"
#include "XdoTool.h"

using apptest::AppSession;

namespace {

struct CrashCase {
    const char* keys;
    const char* exception;      // the report's first line after the program's name
    const char* access;         // the access line's verb; NULL: no access-violation line
    bool unreadableCode;        // the instruction address is 0: sixteen "?? " at its bytes
};

const CrashCase kCrashCases[] = {
    {"alt+w", " caused an Access Violation (0xc0000005) ", "Write to", false},
    {"alt+r", " caused an Access Violation (0xc0000005) ", "Read from", false},
    {"alt+c", " caused an Access Violation (0xc0000005) ", "Read from", false},
    // A call to address 0: the platform reports an instruction fetch (access kind 8).
    {"alt+i", " caused an Access Violation (0xc0000005) ", "Execute at", true},
    {"alt+z", " caused an Integer Divide by Zero (0xc0000094) ", NULL, false},
};

// Addresses at the machine's width, and the register that holds the instruction's.
const size_t kAddressDigits = 2 * sizeof(void*);
const std::string kZeroAddress(kAddressDigits, '0');
#ifdef _WIN64
const std::string kInstructionPointer = "RIP";
#else
const std::string kInstructionPointer = "EIP";
#endif
const std::string kCodeBytesHeading = "Bytes at CS:" + kInstructionPointer + ":";

// The character columns of the stack dump, joined: one text in address order, in which
// a marker split over two dump lines reads whole again.
std::string StackCharacters(const std::string& report)
{
    std::string characters;
    bool bInStack = false;
    for (const std::string& line : testsupport::SplitLines(report)) {
        if (line == "Stack:") {
            bInStack = true;
            continue;
        }
        if (!bInStack)
            continue;
        if (line.empty())
            break;
        // The address, its colon and space, and sixteen bytes of words, each word with a
        // space, come before the column.
        const size_t nColumn = 2 + kAddressDigits + 2 + (16 / sizeof(void*)) * (kAddressDigits + 1);
        if (line.size() > nColumn)
            characters += line.substr(nColumn);
    }
    return characters;
}

std::string CodeBytesLine(const std::string& report)
{
    std::vector<std::string> lines = testsupport::SplitLines(report);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == kCodeBytesHeading)
            return lines[i + 1];
    }
    return std::string();
}

// The value after the label in the register block, e.g. "EIP:    0x".
std::string RegisterValue(const std::string& report, const std::string& label)
{
    size_t nAt = report.find("\r\nContext:\r\n");
    nAt = nAt == std::string::npos ? nAt : report.find(label, nAt);
    return nAt == std::string::npos ? std::string() : report.substr(nAt + label.size(), kAddressDigits);
}

}  // namespace

TEST(CrashButtons, EachMnemonicCrashesWithItsReportDumpAndReporter)
{
    for (const CrashCase& crash : kCrashCases) {
        SCOPED_TRACE(crash.keys);
        AppSession session;
        ASSERT_TRUE(session.Start());
        ASSERT_TRUE(testsupport::PressKeys(session.MainWindow(), crash.keys));
        ASSERT_TRUE(session.WaitForExit(60000));
        EXPECT_EQ(0xFFFFFFFFu, session.ExitCode());

        bool bFound = false;
        std::string report = testsupport::ReadWholeFile(session.ReportPath(), &bFound);
        ASSERT_TRUE(bFound);
        std::vector<std::string> lines = testsupport::SplitLines(report);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(apptest::kProgramName + crash.exception, lines[0]);
        // All five faults lie in the program: the trigger's own code, or for the call to
        // address 0 the null allocation base, which names the executable.
        EXPECT_EQ(0u, lines[1].find(std::string("in module ") + apptest::kProgramFile + " at ")) << lines[1];
        EXPECT_EQ("Exception handler called in ExceptionAttacher - AfxWinMain.", lines[3]);

        // The fault line's address is the instruction pointer of the register block.
        std::string faultAddress = lines[1].substr(lines[1].size() - kAddressDigits - 1, kAddressDigits);
        EXPECT_EQ(faultAddress, RegisterValue(report, kInstructionPointer + ":    0x"));
        // The program's own module entry, its header's base at the machine's width.
        EXPECT_NE(std::string::npos, report.find(std::string("\\") + apptest::kProgramFile + "\r\nImage Base: 0x" +
                                                 (sizeof(void*) == 8 ? "0000000140000000" : "00400000")))
            << report.substr(report.find("Module 1"), 400);

        if (crash.access)
            EXPECT_NE(std::string::npos, report.find(std::string(crash.access) + " location " + kZeroAddress +
                                                     " caused an access violation.\r\n"));
        else
            EXPECT_EQ(std::string::npos, report.find("caused an access violation"));

        std::string codeBytes = CodeBytesLine(report);
        std::string sixteenUnreadable;
        for (int i = 0; i < 16; ++i)
            sixteenUnreadable += "?? ";
        if (crash.unreadableCode) {
            EXPECT_EQ(sixteenUnreadable, codeBytes);
            EXPECT_EQ(":" + kZeroAddress + ".", lines[1].substr(lines[1].size() - kAddressDigits - 2)) << lines[1];
        }
        else
            EXPECT_EQ(std::string::npos, codeBytes.find("??")) << codeBytes;

        // Innermost frame first: the trigger, then the dialog's chain outward.
        std::string stack = StackCharacters(report);
        size_t nTrigger = stack.find("0001AAAA");
        size_t nCall = stack.find("0002AAAC");
        size_t nRelay = stack.find("0002AAAB");
        size_t nHandler = stack.find("0002AAAA");
        ASSERT_NE(std::string::npos, nTrigger);
        ASSERT_NE(std::string::npos, nCall);
        ASSERT_NE(std::string::npos, nRelay);
        ASSERT_NE(std::string::npos, nHandler);
        EXPECT_LT(nTrigger, nCall);
        EXPECT_LT(nCall, nRelay);
        EXPECT_LT(nRelay, nHandler);

        EXPECT_TRUE(testsupport::FileExists(session.DumpPath()));
        ASSERT_TRUE(testsupport::WaitForFile(session.StubRecordPath(), "\r\n", 20000));
        std::string started = testsupport::ReadWholeFile(session.StubRecordPath());
        EXPECT_EQ(session.Folder() + "\\Tolvane \"" + apptest::kProgramFile + "\"\r\n", started);
    }
}
