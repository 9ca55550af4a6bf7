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
    const char* header;         // the report's first line
    const char* accessLine;     // NULL: no access-violation line
    bool unreadableCode;        // the instruction address is 0: sixteen "?? " at CS:EIP
};

const CrashCase kCrashCases[] = {
    {"alt+w", "TolvaneTest caused an Access Violation (0xc0000005) ",
     "Write to location 00000000 caused an access violation.\r\n", false},
    {"alt+r", "TolvaneTest caused an Access Violation (0xc0000005) ",
     "Read from location 00000000 caused an access violation.\r\n", false},
    {"alt+c", "TolvaneTest caused an Access Violation (0xc0000005) ",
     "Read from location 00000000 caused an access violation.\r\n", false},
    // A call to address 0: the platform reports an instruction fetch (access kind 8).
    {"alt+i", "TolvaneTest caused an Access Violation (0xc0000005) ",
     "Execute at location 00000000 caused an access violation.\r\n", true},
    {"alt+z", "TolvaneTest caused an Integer Divide by Zero (0xc0000094) ", NULL, false},
};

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
        // "0x%08x: " and four word fields of nine characters come before the column.
        if (line.size() > 48)
            characters += line.substr(48);
    }
    return characters;
}

std::string CodeBytesLine(const std::string& report)
{
    std::vector<std::string> lines = testsupport::SplitLines(report);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == "Bytes at CS:EIP:")
            return lines[i + 1];
    }
    return std::string();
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
        EXPECT_EQ(crash.header, lines[0]);
        // All five faults lie in the program: the trigger's own code, or for the call to
        // address 0 the null allocation base, which names the executable.
        EXPECT_EQ(0u, lines[1].find("in module TolvaneTest.exe at ")) << lines[1];
        EXPECT_EQ("Exception handler called in ExceptionAttacher - AfxWinMain.", lines[3]);

        if (crash.accessLine)
            EXPECT_NE(std::string::npos, report.find(crash.accessLine));
        else
            EXPECT_EQ(std::string::npos, report.find("caused an access violation"));

        std::string codeBytes = CodeBytesLine(report);
        std::string sixteenUnreadable;
        for (int i = 0; i < 16; ++i)
            sixteenUnreadable += "?? ";
        if (crash.unreadableCode) {
            EXPECT_EQ(sixteenUnreadable, codeBytes);
            EXPECT_EQ(":00000000.", lines[1].substr(lines[1].size() - 10)) << lines[1];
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
        EXPECT_EQ(session.Folder() + "\\Tolvane \"TolvaneTest.exe\"\r\n", started);
    }
}
