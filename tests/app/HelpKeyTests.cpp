// F1 in the main dialog: the Help command, with no help file, shows nothing and the
// program goes on.
#include <gtest/gtest.h>

#include "AppSession.h"
#include "XdoTool.h"

using apptest::AppSession;

namespace {

struct OtherWindowSearch {
    DWORD dwProcessId;
    HWND hMain;
    HWND hFound;
};

BOOL CALLBACK FindOtherWindow(HWND hWnd, LPARAM lParam)
{
    OtherWindowSearch* pSearch = reinterpret_cast<OtherWindowSearch*>(lParam);
    DWORD dwProcessId = 0;
    GetWindowThreadProcessId(hWnd, &dwProcessId);
    if (dwProcessId == pSearch->dwProcessId && hWnd != pSearch->hMain &&
        (GetWindowLongA(hWnd, GWL_STYLE) & WS_VISIBLE)) {
        pSearch->hFound = hWnd;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of the program other than its main dialog, looked for
// during the time given; NULL when none showed.
HWND WaitForOtherWindow(const AppSession& session, DWORD timeoutMs)
{
    DWORD dwStart = GetTickCount();
    for (;;) {
        OtherWindowSearch search = {session.ProcessId(), session.MainWindow(), NULL};
        EnumWindows(FindOtherWindow, reinterpret_cast<LPARAM>(&search));
        if (search.hFound || GetTickCount() - dwStart > timeoutMs)
            return search.hFound;
        Sleep(50);
    }
}

}  // namespace

TEST(HelpKey, F1ShowsNothingAndTheProgramGoesOn)
{
    AppSession session;
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(testsupport::PressKeys(session.MainWindow(), "F1"));
    HWND hOther = WaitForOtherWindow(session, 2000);
    EXPECT_TRUE(hOther == NULL) << "a window showed: \"" << apptest::WindowText(hOther) << "\"";
    EXPECT_TRUE(IsWindowEnabled(session.MainWindow()));
    // The dialog still takes its keys: Esc ends the program the ordinary way.
    ASSERT_TRUE(testsupport::PressKeys(session.MainWindow(), "Escape"));
    ASSERT_TRUE(session.WaitForExit(20000));
    EXPECT_EQ(0u, session.ExitCode());
}
