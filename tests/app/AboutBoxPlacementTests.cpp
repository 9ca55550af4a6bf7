// The About box opened from the main dialog in the test's own process: it is centred over
// its owner, the main dialog, wherever that stands.
#include <gtest/gtest.h>

#include "InProcessDialog.h"

TEST(AboutBoxPlacement, BoxIsCentredOverTheMainDialog)
{
    int nStep = 0;
    RECT main = {};
    RECT about = {};
    RECT work = {};
    HWND hOwner = NULL;
    HWND hMain = NULL;
    ASSERT_TRUE(apptest::RunMainDialog([&](CTolvaneTestDlg& dlg) {
        HWND hAbout = FindWindowA(NULL, "About TolvaneTest");
        switch (nStep) {
        case 0: {
            // A little right of and below the middle of the work area, so that the box fits
            // centred over the dialog and stands apart from the middle and from where its
            // template would put it. (The work area is the screen's, or that of the last
            // Wine virtual desktop that a program of this session made.)
            hMain = dlg.m_hWnd;
            MONITORINFO monitor = {};
            monitor.cbSize = sizeof(monitor);
            GetMonitorInfoA(MonitorFromWindow(hMain, MONITOR_DEFAULTTONEAREST), &monitor);
            work = monitor.rcWork;
            RECT rect;
            GetWindowRect(hMain, &rect);
            int x = (work.left + work.right - (rect.right - rect.left)) / 2 + 40;
            int y = (work.top + work.bottom - (rect.bottom - rect.top)) / 2 + 30;
            SetWindowPos(hMain, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            PostMessageA(hMain, WM_SYSCOMMAND, 16, 0);
            nStep = 1;
            return false;
        }
        case 1:
            if (hAbout == NULL || !IsWindowVisible(hAbout))
                return false;
            GetWindowRect(hMain, &main);
            GetWindowRect(hAbout, &about);
            hOwner = GetWindow(hAbout, GW_OWNER);
            PostMessageA(hAbout, WM_COMMAND, IDCANCEL, 0);
            nStep = 2;
            return false;
        default:
            return hAbout == NULL;
        }
    }));
    EXPECT_EQ(hMain, hOwner);
    int nWidth = about.right - about.left;
    int nHeight = about.bottom - about.top;
    RECT expected = {};
    expected.left = (main.left + main.right) / 2 - nWidth / 2;
    expected.top = (main.top + main.bottom) / 2 - nHeight / 2;
    expected.right = expected.left + nWidth;
    expected.bottom = expected.top + nHeight;
    ASSERT_TRUE(expected.left >= work.left && expected.top >= work.top && expected.right <= work.right &&
                expected.bottom <= work.bottom)
        << "the centred box must fit the work area " << work.right - work.left << " x " << work.bottom - work.top;
    EXPECT_EQ(expected.left, about.left);
    EXPECT_EQ(expected.top, about.top);
}
