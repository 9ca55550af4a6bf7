// The About box opened from the main dialog in the test's own process: it is centred over
// its owner, the main dialog, wherever that stands.
#include <gtest/gtest.h>

#include "InProcessDialog.h"

TEST(AboutBoxPlacement, BoxIsCentredOverTheMainDialog)
{
    int nStep = 0;
    RECT main = {};
    RECT about = {};
    HWND hOwner = NULL;
    HWND hMain = NULL;
    ASSERT_TRUE(apptest::RunMainDialog([&](CTolvaneTestDlg& dlg) {
        HWND hAbout = FindWindowA(NULL, "About TolvaneTest");
        switch (nStep) {
        case 0:
            // Away from the top left corner, where the box's template would put it.
            hMain = dlg.m_hWnd;
            SetWindowPos(hMain, NULL, 360, 280, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            PostMessageA(hMain, WM_SYSCOMMAND, 16, 0);
            nStep = 1;
            return false;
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
    EXPECT_EQ((main.left + main.right) / 2 - nWidth / 2, about.left);
    EXPECT_EQ((main.top + main.bottom) / 2 - nHeight / 2, about.top);
}
