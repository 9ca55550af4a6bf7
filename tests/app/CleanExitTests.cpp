// Ending the program without a crash, and the profile values that every start writes.
#include <gtest/gtest.h>

#include "AppSession.h"
#include "Profile.h"
#include "TestFiles.h"
#include "XdoTool.h"

using apptest::AppSession;

namespace {

struct ExitCase {
    const char* name;
    const char* keys;
};

// Enter presses Close, the first tab stop; Esc cancels; Alt+F4 is the close box's system
// command (bare Xvfb draws no frame to click on).
const ExitCase kExitCases[] = {
    {"Enter at start", "Return"},
    {"Esc", "Escape"},
    {"close box", "alt+F4"},
};

bool IsCtimeText(const std::string& text)
{
    // "Wed Mar 05 14:07:09 2008": day, month, two-digit day, time, four-digit year.
    if (text.size() != 24)
        return false;
    return text[3] == ' ' && text[7] == ' ' && text[10] == ' ' && text[13] == ':' && text[16] == ':' &&
           text[19] == ' ' && isdigit(static_cast<unsigned char>(text[20]));
}

}  // namespace

TEST(CleanExit, EnterEscAndCloseBoxEndWithoutCrashAndRewriteTheProfile)
{
    for (const ExitCase& exitCase : kExitCases) {
        SCOPED_TRACE(exitCase.name);
        // Stale values, so that the test sees them written anew at this start.
        apptest::WriteProfileString("Program", "StartTime", "stale");
        apptest::WriteProfileString("Author", "Name", "stale");
        apptest::WriteProfileString("Author", "Email", "stale");

        AppSession session;
        ASSERT_TRUE(session.Start());
        ASSERT_TRUE(apptest::PressKeys(session.MainWindow(), exitCase.keys));
        ASSERT_TRUE(session.WaitForExit(20000));
        EXPECT_EQ(0u, session.ExitCode());
        EXPECT_FALSE(testsupport::FileExists(session.ReportPath()));
        EXPECT_FALSE(testsupport::FileExists(session.StubRecordPath()));

        std::string startTime = apptest::ReadProfileString("Program", "StartTime");
        EXPECT_TRUE(IsCtimeText(startTime)) << startTime;
        EXPECT_EQ(std::string::npos, startTime.find('\n'));
        EXPECT_EQ("TolvaneTest Team", apptest::ReadProfileString("Author", "Name"));
        EXPECT_EQ("crash-team@example.com", apptest::ReadProfileString("Author", "Email"));
    }
}
