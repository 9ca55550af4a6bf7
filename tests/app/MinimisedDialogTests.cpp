// The main dialog minimised, in the test's own process: its paint handler has the icon's
// background erased and draws the icon centred in the client area, and it hands the icon
// out as the drag icon. A minimised window gets no paint message of its own, so the test
// sends one; the DrawIcon call is seen through this program's import entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImportHook.h"
#include "InProcessDialog.h"

namespace {

// What the paint handler did, in order: "erase" (WM_ICONERASEBKGND sent to the dialog)
// and "draw" (DrawIcon), each with its DC.
struct PaintEvent {
    std::string what;
    HDC hDC;
    int x;
    int y;
    HICON hIcon;
};
std::vector<PaintEvent> g_events;
HWND g_hDialog;
BOOL(WINAPI* g_pfnDrawIcon)(HDC, int, int, HICON);

BOOL WINAPI RecordDrawIcon(HDC hDC, int x, int y, HICON hIcon)
{
    g_events.push_back({"draw", hDC, x, y, hIcon});
    return g_pfnDrawIcon(hDC, x, y, hIcon);
}

LRESULT CALLBACK RecordSentMessage(int nCode, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* pMessage = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION && pMessage->hwnd == g_hDialog && pMessage->message == WM_ICONERASEBKGND)
        g_events.push_back({"erase", reinterpret_cast<HDC>(pMessage->wParam), 0, 0, NULL});
    return CallNextHookEx(NULL, nCode, wParam, lParam);
}

// Sends the dialog a paint message and gives what its handler did.
std::vector<PaintEvent> PaintOnce(HWND hDialog)
{
    g_events.clear();
    g_hDialog = hDialog;
    g_pfnDrawIcon = reinterpret_cast<BOOL(WINAPI*)(HDC, int, int, HICON)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "DrawIcon")));
    testsupport::ImportHook drawIcon("user32.dll", "DrawIcon", reinterpret_cast<void*>(&RecordDrawIcon));
    EXPECT_TRUE(drawIcon.Installed());
    HHOOK hHook = SetWindowsHookExA(WH_CALLWNDPROC, RecordSentMessage, NULL, GetCurrentThreadId());
    SendMessageA(hDialog, WM_PAINT, 0, 0);
    UnhookWindowsHookEx(hHook);
    return g_events;
}

}  // namespace

TEST(MinimisedMainDialog, PaintErasesTheIconBackgroundThenDrawsTheIconCentred)
{
    bool bIconic = false;
    RECT client = {};
    std::vector<PaintEvent> minimised;
    std::vector<PaintEvent> restored;
    HCURSOR hDragIcon = NULL;
    ASSERT_TRUE(apptest::RunMainDialog([&](CTolvaneTestDlg& dlg) {
        ShowWindow(dlg.m_hWnd, SW_MINIMIZE);
        bIconic = IsIconic(dlg.m_hWnd) != FALSE;
        GetClientRect(dlg.m_hWnd, &client);
        minimised = PaintOnce(dlg.m_hWnd);
        hDragIcon = reinterpret_cast<HCURSOR>(SendMessageA(dlg.m_hWnd, WM_QUERYDRAGICON, 0, 0));
        ShowWindow(dlg.m_hWnd, SW_RESTORE);
        restored = PaintOnce(dlg.m_hWnd);
        return true;
    }));
    HICON hProgramIcon = LoadIconA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(128));
    ASSERT_TRUE(bIconic);
    ASSERT_EQ(2u, minimised.size());
    EXPECT_EQ("erase", minimised[0].what);
    EXPECT_EQ("draw", minimised[1].what);
    EXPECT_NE(nullptr, minimised[0].hDC);
    EXPECT_EQ(minimised[0].hDC, minimised[1].hDC) << "erased and drawn on the paint DC";
    // Centred, the halves truncated toward zero: Wine's minimised client area is 0 x 0,
    // which puts a 32-pixel icon at -15, not -16.
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    EXPECT_EQ((client.right - cxIcon + 1) / 2, minimised[1].x);
    EXPECT_EQ((client.bottom - cyIcon + 1) / 2, minimised[1].y);
    if (client.right == 0 && client.bottom == 0 && cxIcon == 32 && cyIcon == 32) {
        EXPECT_EQ(-15, minimised[1].x);
        EXPECT_EQ(-15, minimised[1].y);
    }
    EXPECT_EQ(hProgramIcon, minimised[1].hIcon);

    EXPECT_EQ(static_cast<HCURSOR>(hProgramIcon), hDragIcon) << "the drag icon is the program's icon";
    EXPECT_TRUE(restored.empty()) << "not minimised, the dialog paints as a dialog does";
}
