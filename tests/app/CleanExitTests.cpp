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
    const char* keys;  // NULL: a click on the close box
};

// Enter presses Close, the first tab stop; Esc cancels; Alt+F4 is the keyboard's way to
// the close box's command.
const ExitCase kExitCases[] = {
    {"Enter at start", "Return"},
    {"Esc", "Escape"},
    {"Alt+F4", "alt+F4"},
    {"close box", NULL},
};

// The close box sits at the right end of the caption, inside the dialog's frame.
void ClickCloseBox(const AppSession& session)
{
    RECT rc = {};
    GetWindowRect(session.MainWindow(), &rc);
    int x = rc.right - GetSystemMetrics(SM_CXFIXEDFRAME) - GetSystemMetrics(SM_CXSIZE) / 2;
    int y = rc.top + GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYSIZE) / 2;
    ASSERT_TRUE(testsupport::ClickInDesktop(session.DesktopName(), x, y));
}

// Alt+F4 ends the program before xdotool releases the keys, and the releases reach no
// Wine window: Wine would keep Alt and F4 down for every later program on the display.
void ReleaseAltF4()
{
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = VK_F4;
    inputs[0].ki.dwFlags = KEYEVENTF_KEYUP;
    inputs[1] = inputs[0];
    inputs[1].ki.wVk = VK_MENU;
    SendInput(2, inputs, sizeof(INPUT));
}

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
        ASSERT_TRUE(session.Start(exitCase.keys == NULL));
        if (exitCase.keys)
            ASSERT_TRUE(testsupport::PressKeys(session.MainWindow(), exitCase.keys));
        else
            ClickCloseBox(session);
        ASSERT_TRUE(session.WaitForExit(20000));
        ReleaseAltF4();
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
