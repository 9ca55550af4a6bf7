// The system menu and the icons as the main dialog sets them up. Menus and icons can only
// be read in the process that owns them, so this test runs the program's main dialog in
// its own process, with the program's resources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InProcessDialog.h"

namespace {

struct MenuItem {
    UINT type;
    UINT id;
    std::string text;
};

}  // namespace

class MainDialogInProcess : public testing::Test {
protected:
    // One showing of the dialog for all the checks: its menu and icons, read from inside
    // its modal loop.
    static void SetUpTestSuite()
    {
        s_bRead = apptest::RunMainDialog([](CTolvaneTestDlg& dlg) {
            HMENU hMenu = GetSystemMenu(dlg.m_hWnd, FALSE);
            for (int i = 0; i < GetMenuItemCount(hMenu); ++i) {
                char szText[128] = {};
                MENUITEMINFOA info = {};
                info.cbSize = sizeof(info);
                info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
                info.dwTypeData = szText;
                info.cch = sizeof(szText) - 1;
                GetMenuItemInfoA(hMenu, i, TRUE, &info);
                s_items.push_back({info.fType, info.wID, szText});
            }
            s_hBigIcon = reinterpret_cast<HICON>(SendMessageA(dlg.m_hWnd, WM_GETICON, ICON_BIG, 0));
            s_hSmallIcon = reinterpret_cast<HICON>(SendMessageA(dlg.m_hWnd, WM_GETICON, ICON_SMALL, 0));
            return true;
        });
    }

    static bool s_bRead;
    static std::vector<MenuItem> s_items;
    static HICON s_hBigIcon;
    static HICON s_hSmallIcon;
};

bool MainDialogInProcess::s_bRead;
std::vector<MenuItem> MainDialogInProcess::s_items;
HICON MainDialogInProcess::s_hBigIcon;
HICON MainDialogInProcess::s_hSmallIcon;

TEST_F(MainDialogInProcess, SystemMenuEndsWithSeparatorAndAboutEntryWithCommandSixteen)
{
    ASSERT_TRUE(s_bRead);
    ASSERT_GE(s_items.size(), 2u);
    const MenuItem& separator = s_items[s_items.size() - 2];
    const MenuItem& about = s_items.back();
    EXPECT_TRUE(separator.type & MFT_SEPARATOR);
    EXPECT_EQ(0u, about.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW));
    EXPECT_EQ(16u, about.id);
    EXPECT_EQ("&About TolvaneTest...", about.text);
}

TEST_F(MainDialogInProcess, ProgramIconIsTheBigAndTheSmallIcon)
{
    ASSERT_TRUE(s_bRead);
    HICON hProgramIcon = LoadIconA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(128));
    ASSERT_TRUE(hProgramIcon != NULL);
    EXPECT_EQ(hProgramIcon, s_hBigIcon);
    EXPECT_EQ(hProgramIcon, s_hSmallIcon);
}
