// The dialogs as the running program built them, read back from their windows and
// compared with their templates: captions, styles, sizes, and every control's id,
// class, text, position (in dialog units) and style.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppSession.h"
#include "DialogUnits.h"
#include "ShortenedPath.h"
#include "XdoTool.h"

using apptest::AppSession;

namespace {

struct ControlCase {
    int id;
    const char* windowClass;
    const char* text;       // NULL: not compared (an icon)
    int x, y, cx, cy;       // dialog units; cx < 0: the control sizes itself
    DWORD style;
};

// Banners carry their texts from the dialog's set-up; the link fits itself to its text.
const ControlCase kMainControls[] = {
    {1006, "Static", "Click on a button to cause this program to crash.  ", 0, 0, 251, 14, 0x50020000},
    // The report's path depends on the run's temporary folder: compared by the test itself.
    {1007, "Static", NULL, 0, 14, 251, 31, 0x50020000},
    {-1, "Static", "", 0, 45, 251, 1, 0x50000010},
    {1, "Button", "Close", 195, 164, 50, 14, 0x50010001},
    {1000, "Button", "Illegal &write", 85, 55, 80, 14, 0x50010000},
    {1001, "Button", "Illegal &read", 85, 75, 80, 14, 0x50010000},
    {1002, "Button", "Illegal read in &CRT", 85, 95, 80, 14, 0x50010000},
    {1003, "Button", "Illegal &instruction read", 85, 115, 80, 14, 0x50010000},
    {1004, "Button", "Divide by &zero", 85, 135, 80, 14, 0x50010000},
    {-1, "Static", "", 0, 159, 251, 1, 0x50000010},
};

const ControlCase kAboutControls[] = {
    {-1, "Static", NULL, 11, 14, 20, 20, 0x50800203},
    {-1, "Static", "TolvaneTest Version 1.4", 40, 13, 140, 8, 0x50020080},
    {-1, "Static", "Copyright (C) 2026 TolvaneTest Team", 40, 27, 165, 8, 0x50020000},
    {-1, "Static", "A program that crashes on purpose.", 40, 40, 165, 8, 0x50020000},
    {-1, "Static",
     "Licensed under the MIT License: you may use, copy, change and pass on this program and its source, "
     "provided this notice is kept with them.",
     40, 56, 165, 24, 0x50020000},
    {-1, "Static",
     "The program is provided as is, WITHOUT ANY WARRANTY, not even the implied warranty of MERCHANTABILITY "
     "or FITNESS FOR A PARTICULAR PURPOSE. It is meant to crash.",
     40, 88, 165, 34, 0x50020000},
    // The link asks for mouse messages (SS_NOTIFY) when it is attached.
    {1008, "Static", "Send e-mail to the team", 90, 126, -1, 8, 0x50020200 | SS_NOTIFY},
    {1, "Button", "OK", 209, 9, 50, 14, 0x50030001},
};

// What the platform adds to every dialog's own style: WS_CLIPSIBLINGS for a top-level
// window and DS_3DLOOK for every dialog.
DWORD DialogStyle(HWND hDialog)
{
    return static_cast<DWORD>(GetWindowLongA(hDialog, GWL_STYLE)) & ~(WS_CLIPSIBLINGS | DS_3DLOOK);
}

std::string ClassOf(HWND hWnd)
{
    char szClass[64] = {};
    GetClassNameA(hWnd, szClass, sizeof(szClass) - 1);
    return szClass;
}

RECT RectInDialog(HWND hControl, HWND hDialog)
{
    RECT rc = {};
    GetWindowRect(hControl, &rc);
    MapWindowPoints(NULL, hDialog, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

void ExpectClientSize(HWND hDialog, int cx, int cy)
{
    apptest::ReferenceDialog units;
    RECT rcExpected = units.ToPixels(0, 0, cx, cy);
    RECT rcClient = {};
    GetClientRect(hDialog, &rcClient);
    EXPECT_EQ(rcExpected.right, rcClient.right);
    EXPECT_EQ(rcExpected.bottom, rcClient.bottom);
}

// The controls in creation order, which is the order of the dialog's children.
template <size_t N>
void ExpectControls(HWND hDialog, const ControlCase (&controls)[N])
{
    apptest::ReferenceDialog units;
    HWND hControl = GetWindow(hDialog, GW_CHILD);
    for (size_t i = 0; i < N; ++i, hControl = GetWindow(hControl, GW_HWNDNEXT)) {
        const ControlCase& expected = controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + ", id " + std::to_string(expected.id));
        ASSERT_TRUE(hControl != NULL);
        EXPECT_EQ(static_cast<WORD>(expected.id), static_cast<WORD>(GetDlgCtrlID(hControl)));
        EXPECT_EQ(0, lstrcmpiA(expected.windowClass, ClassOf(hControl).c_str())) << ClassOf(hControl);
        if (expected.text) {
            EXPECT_EQ(expected.text, apptest::WindowText(hControl));
        }
        // In a dialog with DS_3DLOOK the dialog manager draws a control's WS_BORDER as a
        // sunken client edge.
        DWORD dwStyle = static_cast<DWORD>(GetWindowLongA(hControl, GWL_STYLE));
        if (expected.style & WS_BORDER) {
            EXPECT_EQ(expected.style & ~WS_BORDER, dwStyle & ~WS_BORDER);
            EXPECT_TRUE((dwStyle & WS_BORDER) || (GetWindowLongA(hControl, GWL_EXSTYLE) & WS_EX_CLIENTEDGE));
        } else {
            EXPECT_EQ(expected.style, dwStyle);
        }
        RECT rcExpected = units.ToPixels(expected.x, expected.y, expected.cx < 0 ? 0 : expected.cx, expected.cy);
        RECT rcActual = RectInDialog(hControl, hDialog);
        if (expected.cx < 0) {
            // Fitted to its text: it still starts inside its template rectangle.
            EXPECT_GE(rcActual.left, rcExpected.left);
            EXPECT_GT(rcActual.right, rcActual.left);
        } else {
            EXPECT_EQ(rcExpected.left, rcActual.left);
            EXPECT_EQ(rcExpected.top, rcActual.top);
            // Wine gives an etched line two pixels more width for its edge.
            if ((expected.style & SS_TYPEMASK) == SS_ETCHEDHORZ)
                EXPECT_NEAR(rcExpected.right, rcActual.right, 2);
            else
                EXPECT_EQ(rcExpected.right, rcActual.right);
            EXPECT_EQ(rcExpected.bottom, rcActual.bottom);
        }
    }
    EXPECT_TRUE(hControl == NULL) << "more controls than the template has";
}

}  // namespace

TEST(DialogTemplates, MainDialogMatchesItsTemplate)
{
    AppSession session;
    ASSERT_TRUE(session.Start());
    HWND hMain = session.MainWindow();
    EXPECT_EQ("TolvaneTest v1.4", apptest::WindowText(hMain));
    EXPECT_EQ(0x90C800C0u, DialogStyle(hMain));
    EXPECT_TRUE(GetWindowLongA(hMain, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    ExpectClientSize(hMain, 250, 182);
    ExpectControls(hMain, kMainControls);
    // The second banner names where this run's report goes.
    std::string banner = apptest::WindowText(GetDlgItem(hMain, 1007));
    const std::string lead = "Information about the crash will be written to ";
    ASSERT_EQ(0u, banner.find(lead)) << banner;
    EXPECT_TRUE(apptest::IsWholeOrShortenedInTheMiddle(banner.substr(lead.size()), session.ReportPath()));
    ASSERT_TRUE(testsupport::PressKeys(hMain, "Escape"));
    ASSERT_TRUE(session.WaitForExit(20000));
}

TEST(DialogTemplates, AboutBoxMatchesItsTemplate)
{
    AppSession session;
    ASSERT_TRUE(session.Start());
    PostMessageA(session.MainWindow(), WM_SYSCOMMAND, 16, 0);
    HWND hAbout = session.WaitForWindow("About TolvaneTest", 10000);
    ASSERT_TRUE(hAbout != NULL);
    // Shown, so WS_VISIBLE joins the template's style.
    EXPECT_EQ(0x80C800C0u | WS_VISIBLE, DialogStyle(hAbout));
    EXPECT_FALSE(GetWindowLongA(hAbout, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    ExpectClientSize(hAbout, 270, 145);
    ExpectControls(hAbout, kAboutControls);
    HWND hIcon = GetWindow(hAbout, GW_CHILD);
    EXPECT_TRUE(SendMessageA(hIcon, STM_GETICON, 0, 0) != 0);
    ASSERT_TRUE(testsupport::PressKeys(hAbout, "Return"));
    ASSERT_TRUE(testsupport::PressKeys(session.MainWindow(), "Escape"));
    ASSERT_TRUE(session.WaitForExit(20000));
}
