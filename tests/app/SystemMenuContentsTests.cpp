// The system menu and the icons as the main dialog sets them up. Menus and icons can only
// be read in the process that owns them, so this test runs the program's main dialog in
// its own process, with the program's resources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TolvaneTestDlg.h"

namespace {

struct MenuItem {
    UINT type;
    UINT id;
    std::string text;
};

std::vector<MenuItem> g_items;
HICON g_hBigIcon = NULL;
HICON g_hSmallIcon = NULL;
bool g_bRead = false;

BOOL CALLBACK FindDialog(HWND hWnd, LPARAM lParam)
{
    char szText[64] = {};
    GetWindowTextA(hWnd, szText, sizeof(szText) - 1);
    if (lstrcmpA(szText, "TolvaneTest v1.4") == 0) {
        *reinterpret_cast<HWND*>(lParam) = hWnd;
        return FALSE;
    }
    return TRUE;
}

// Runs inside the dialog's modal loop: reads the menu, then ends the dialog.
VOID CALLBACK ReadMenuAndClose(HWND, UINT, UINT_PTR nTimer, DWORD)
{
    HWND hDialog = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&hDialog));
    if (!hDialog)
        return;
    KillTimer(NULL, nTimer);
    HMENU hMenu = GetSystemMenu(hDialog, FALSE);
    for (int i = 0; i < GetMenuItemCount(hMenu); ++i) {
        char szText[128] = {};
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.dwTypeData = szText;
        info.cch = sizeof(szText) - 1;
        GetMenuItemInfoA(hMenu, i, TRUE, &info);
        g_items.push_back({info.fType, info.wID, szText});
    }
    g_hBigIcon = reinterpret_cast<HICON>(SendMessageA(hDialog, WM_GETICON, ICON_BIG, 0));
    g_hSmallIcon = reinterpret_cast<HICON>(SendMessageA(hDialog, WM_GETICON, ICON_SMALL, 0));
    g_bRead = true;
    PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

class MainDialogInProcess : public testing::Test {
protected:
    // One showing of the dialog for all the checks.
    static void SetUpTestSuite()
    {
        AfxInitialize(FALSE, _MFC_VER);
        static CWinApp app;
        CTolvaneTestDlg dlg(NULL);
        SetTimer(NULL, 0, 200, ReadMenuAndClose);
        dlg.DoModal();
    }
};

TEST_F(MainDialogInProcess, SystemMenuEndsWithSeparatorAndAboutEntryWithCommandSixteen)
{
    ASSERT_TRUE(g_bRead);
    ASSERT_GE(g_items.size(), 2u);
    const MenuItem& separator = g_items[g_items.size() - 2];
    const MenuItem& about = g_items.back();
    EXPECT_TRUE(separator.type & MFT_SEPARATOR);
    EXPECT_EQ(0u, about.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW));
    EXPECT_EQ(16u, about.id);
    EXPECT_EQ("&About TolvaneTest...", about.text);
}

TEST_F(MainDialogInProcess, ProgramIconIsTheBigAndTheSmallIcon)
{
    ASSERT_TRUE(g_bRead);
    HICON hProgramIcon = LoadIconA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(128));
    ASSERT_TRUE(hProgramIcon != NULL);
    EXPECT_EQ(hProgramIcon, g_hBigIcon);
    EXPECT_EQ(hProgramIcon, g_hSmallIcon);
}
