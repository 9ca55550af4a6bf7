// The About entry of the system menu and the About box it opens.
#include <gtest/gtest.h>

#include <string>

#include "AppSession.h"
#include "XdoTool.h"

using apptest::AppSession;

namespace {

const char kAboutCaption[] = "About TolvaneTest";

// Closes the About box with OK (Enter: OK is its only tab stop and has the focus).
void CloseAboutWithOk(const AppSession& session, HWND hAbout)
{
    ASSERT_TRUE(testsupport::PressKeys(hAbout, "Return"));
    for (int i = 0; i < 100 && IsWindow(hAbout); ++i)
        Sleep(50);
    EXPECT_FALSE(IsWindow(hAbout));
}

// Ends the program the ordinary way and checks that it did.
void CloseMainDialog(AppSession& session)
{
    ASSERT_TRUE(testsupport::PressKeys(session.MainWindow(), "Escape"));
    ASSERT_TRUE(session.WaitForExit(20000));
    EXPECT_EQ(0u, session.ExitCode());
}

// Hovers the mouse over the link until its tooltip shows; returns the tooltip's text.
std::string LinkTooltipText(const AppSession& session, HWND hAbout)
{
    HWND hLink = GetDlgItem(hAbout, 1008);
    RECT rcLink = {};
    GetWindowRect(hLink, &rcLink);
    int x = (rcLink.left + rcLink.right) / 2;
    int y = (rcLink.top + rcLink.bottom) / 2;
    // Enter the link from outside it, then rest on it.
    testsupport::MoveMouse(x, rcLink.top - 20);
    testsupport::MoveMouse(x, y);
    for (int i = 0; i < 60; ++i) {
        HWND hTip = session.FindWindowOfClass("tooltips_class32");
        // The tooltip answers WM_GETTEXT with the tip it shows; GetWindowText would give
        // a window of another process only its stored caption.
        char szTip[256] = {};
        if (hTip && SendMessageTimeoutA(hTip, WM_GETTEXT, sizeof(szTip) - 1, reinterpret_cast<LPARAM>(szTip),
                                        SMTO_ABORTIFHUNG, 2000, NULL) && szTip[0])
            return szTip;
        if (i % 10 == 9)
            testsupport::MoveMouse(x + 1 + i % 3, y);
        Sleep(100);
    }
    return std::string();
}

}  // namespace

TEST(SystemMenu, LastEntryOpensTheAboutBox)
{
    AppSession session;
    ASSERT_TRUE(session.Start());
    // Alt+Space opens the system menu; Up from its top wraps to the last entry.
    ASSERT_TRUE(testsupport::PressKeys(session.MainWindow(), "alt+space Up Return"));
    HWND hAbout = session.WaitForWindow(kAboutCaption, 10000);
    ASSERT_TRUE(hAbout != NULL);
    CloseAboutWithOk(session, hAbout);
    CloseMainDialog(session);
}

TEST(SystemMenu, CommandsSixteenToThirtyOneOpenAboutOthersDoNot)
{
    AppSession session;
    ASSERT_TRUE(session.Start());
    for (UINT nCommand = 15; nCommand <= 32; ++nCommand) {
        SCOPED_TRACE(nCommand);
        PostMessageA(session.MainWindow(), WM_SYSCOMMAND, nCommand, 0);
        bool bOpens = nCommand >= 16 && nCommand <= 31;
        HWND hAbout = session.WaitForWindow(kAboutCaption, bOpens ? 10000 : 1000);
        EXPECT_EQ(bOpens, hAbout != NULL);
        if (hAbout)
            CloseAboutWithOk(session, hAbout);
        EXPECT_TRUE(IsWindow(session.MainWindow()));
    }
    CloseMainDialog(session);
}

TEST(AboutBox, OpensTwiceInARowWithAFreshMailLink)
{
    AppSession session;
    ASSERT_TRUE(session.Start());
    for (int nShowing = 1; nShowing <= 2; ++nShowing) {
        SCOPED_TRACE(nShowing);
        PostMessageA(session.MainWindow(), WM_SYSCOMMAND, 16, 0);
        HWND hAbout = session.WaitForWindow(kAboutCaption, 10000);
        ASSERT_TRUE(hAbout != NULL);
        HWND hLink = GetDlgItem(hAbout, 1008);
        ASSERT_TRUE(hLink != NULL);
        EXPECT_EQ("Send e-mail to the team", apptest::WindowText(hLink));
        EXPECT_EQ("mailto:crash-team@example.com", LinkTooltipText(session, hAbout));
        CloseAboutWithOk(session, hAbout);
    }
    CloseMainDialog(session);
}
