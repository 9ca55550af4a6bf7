// GDI wrappers: who owns a handle, and the drawing calls the controls paint with.
#include "AfxTestSupport.h"
#include "afxcmn.h"

#include <gtest/gtest.h>

#include <string>

namespace {

BOOL IsGdiObject(HGDIOBJ hObject)
{
    // GetObjectType gives 0 for a handle that names no GDI object, which tells a deleted handle
    // from a live one.
    return ::GetObjectType(hObject) != 0;
}

// The text that the tooltip holds for a tool (common controls 5 take no buffer size:
// the buffer holds the longest tip text).
std::string ToolText(const CToolTipCtrl& tip, const CWnd& owner, UINT_PTR nIDTool)
{
    char szText[INFOTIPSIZE + 1] = "";
    TOOLINFOA ti = {};
    // This size stops before the last member of the structure, which common controls 5 do not
    // know.
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    // A tool is identified by its window and its id together, so both must be those given to
    // AddTool.
    ti.hwnd = owner.m_hWnd;
    ti.uId = nIDTool;
    ti.lpszText = szText;
    ::SendMessageA(tip.m_hWnd, TTM_GETTEXTA, sizeof(szText), (LPARAM)&ti);
    return szText;
}

}  // namespace

TEST(AfxGdi, ObjectDeletesTheHandleItOwns)
{
    // Declared outside the block so that the handle can still be checked after the brush object
    // has been destroyed.
    HGDIOBJ hBrush = NULL;
    {
        CBrush brush(RGB(10, 20, 30));
        hBrush = brush.m_hObject;
        ASSERT_NE(hBrush, nullptr);
        EXPECT_EQ(CGdiObject::FromHandle(hBrush), &brush);
        LOGBRUSH lb = {};
        EXPECT_EQ(brush.GetObject(sizeof(lb), &lb), (int)sizeof(lb));
        EXPECT_EQ(lb.lbColor, RGB(10, 20, 30));
    }
    EXPECT_FALSE(IsGdiObject(hBrush));
}

TEST(AfxGdi, DetachHandsTheHandleBack)
{
    HBRUSH hBrush = NULL;
    {
        CBrush brush;
        EXPECT_EQ(brush.GetSafeHandle(), nullptr);
        ASSERT_TRUE(brush.CreateSolidBrush(RGB(1, 1, 1)));
        EXPECT_FALSE(brush.CreateSolidBrush(RGB(2, 2, 2)));   // one handle per object
        hBrush = (HBRUSH)brush.Detach();
        EXPECT_EQ(brush.m_hObject, nullptr);
    }
    // The object held nothing when it was destroyed, so the brush lives on and the caller has to
    // delete it.
    EXPECT_TRUE(IsGdiObject(hBrush));
    ::DeleteObject(hBrush);
}

TEST(AfxGdi, DeleteObjectReleasesNowAndOnlyOnce)
{
    CFont font;
    // An object without a handle has nothing to delete and answers FALSE, here before creation and
    // again below after the release.
    EXPECT_FALSE(font.DeleteObject());
    LOGFONTA lf = {};
    lf.lfHeight = -11;
    lf.lfWeight = FW_BOLD;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    LOGFONTA back = {};
    EXPECT_EQ(font.GetLogFont(&back), (int)sizeof(LOGFONTA));
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    // Copied because DeleteObject clears the member, and the check needs the old value.
    HGDIOBJ hFont = font.m_hObject;
    EXPECT_TRUE(font.DeleteObject());
    EXPECT_FALSE(IsGdiObject(hFont));
    EXPECT_EQ(font.m_hObject, nullptr);
    EXPECT_FALSE(font.DeleteObject());
}

TEST(AfxGdi, TemporaryObjectsOwnNothing)
{
    HGDIOBJ hStock = ::GetStockObject(DEFAULT_GUI_FONT);
    CFont* pTemp = CFont::FromHandle((HFONT)hStock);
    ASSERT_NE(pTemp, nullptr);
    EXPECT_EQ(pTemp->m_hObject, hStock);
    EXPECT_EQ(CGdiObject::FromHandle(NULL), nullptr);
    HBRUSH hBrush = ::CreateSolidBrush(RGB(5, 5, 5));
    CBrush::FromHandle(hBrush);
    // Destroys the temporary wrapper made by FromHandle. The brush must survive, since the wrapper
    // only referred to it.
    CGdiObject::DeleteTempMap();
    EXPECT_TRUE(IsGdiObject(hBrush));
    ::DeleteObject(hBrush);
}

TEST(AfxGdi, DeviceContextDrawsWithItsAttributes)
{
    HDC hScreen = ::GetDC(NULL);
    HDC hMem = ::CreateCompatibleDC(hScreen);
    // Made for the screen, not for the memory DC: a new memory DC holds a monochrome bitmap, and
    // one compatible with it could not show the colours checked below.
    HBITMAP hBitmap = ::CreateCompatibleBitmap(hScreen, 40, 20);
    ::ReleaseDC(NULL, hScreen);
    HGDIOBJ hOldBitmap = ::SelectObject(hMem, hBitmap);
    {
        CDC dc;
        ASSERT_TRUE(dc.Attach(hMem));
        EXPECT_EQ(CDC::FromHandle(hMem), &dc);
        // RestoreDC(-1) below returns to this state, which is why the background mode is OPAQUE
        // again at the end.
        int nSaved = dc.SaveDC();
        EXPECT_NE(nSaved, 0);

        const RECT rcAll = { 0, 0, 40, 20 };
        // The fill also leaves its colour behind as the background colour, so the later SetBkColor
        // reports blue as the previous one.
        dc.FillSolidRect(&rcAll, RGB(0, 0, 255));
        EXPECT_EQ(::GetPixel(hMem, 39, 19), RGB(0, 0, 255));
        EXPECT_EQ(::GetBkColor(hMem), RGB(0, 0, 255));

        CBrush red(RGB(255, 0, 0));
        const RECT rcCorner = { 0, 0, 10, 10 };
        // The right and bottom edges are not part of a rectangle: with 10 as the limit, pixel
        // (9,9) turns red and (10,10) stays blue.
        dc.FillRect(&rcCorner, &red);
        EXPECT_EQ(::GetPixel(hMem, 9, 9), RGB(255, 0, 0));
        EXPECT_EQ(::GetPixel(hMem, 10, 10), RGB(0, 0, 255));

        CBrush green(RGB(0, 255, 0));
        CBrush* pOld = dc.SelectObject(&green);
        ASSERT_NE(pOld, nullptr);
        EXPECT_EQ(::GetCurrentObject(hMem, OBJ_BRUSH), green.m_hObject);
        // Selecting the old brush again also frees the green one, which must not be selected in
        // the DC when its object deletes it.
        EXPECT_EQ(dc.SelectObject(pOld), &green);
        EXPECT_EQ(::GetCurrentObject(hMem, OBJ_BRUSH), pOld->m_hObject);

        dc.SetTextColor(RGB(1, 2, 3));
        EXPECT_EQ(::GetTextColor(hMem), RGB(1, 2, 3));
        EXPECT_EQ(dc.SetBkColor(RGB(4, 5, 6)), RGB(0, 0, 255));
        dc.SetBkMode(TRANSPARENT);
        EXPECT_EQ(::GetBkMode(hMem), TRANSPARENT);
        EXPECT_TRUE(dc.RestoreDC(-1));
        EXPECT_EQ(::GetBkMode(hMem), OPAQUE);

        CSize size = dc.GetTextExtent(CString("Wide text"));
        EXPECT_GT(size.cx, 0);
        EXPECT_GT(size.cy, 0);
        // The length limits the text to "Wide": the height is that of the font and stays equal,
        // while the width shrinks.
        EXPECT_EQ(dc.GetTextExtent("Wide text", 4).cy, size.cy);
        EXPECT_LT(dc.GetTextExtent("Wide text", 4).cx, size.cx);
    }
    // The DC was not the object's to release.
    EXPECT_EQ(::GetObjectType(hMem), (DWORD)OBJ_MEMDC);
    ::SelectObject(hMem, hOldBitmap);
    ::DeleteObject(hBitmap);
    ::DeleteDC(hMem);
}

TEST(AfxMenu, SystemMenuTakesAppendedItems)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.Attach(CreatePlainWindow()));
    CMenu* pMenu = wnd.GetSystemMenu(FALSE);
    ASSERT_NE(pMenu, nullptr);
    HMENU hMenu = pMenu->m_hMenu;
    // The system menu has entries of its own, so positions are counted from here: the separator
    // lands at nCount and the About entry at nCount + 1.
    int nCount = ::GetMenuItemCount(hMenu);
    EXPECT_TRUE(pMenu->AppendMenu(MF_SEPARATOR));
    EXPECT_TRUE(pMenu->AppendMenu(MF_STRING, 16, "&About TolvaneTest..."));
    EXPECT_EQ(::GetMenuItemCount(hMenu), nCount + 2);
    EXPECT_EQ(::GetMenuItemID(hMenu, nCount + 1), 16u);
    char szText[64] = "";
    // The result is the number of characters copied without the terminator. The ampersand counts
    // too: 6 for "&About", 1 for the space, 11 for the name and 3 for the dots make 21.
    EXPECT_EQ(::GetMenuStringA(hMenu, 16, szText, sizeof(szText), MF_BYCOMMAND), 21);
    EXPECT_STREQ(szText, "&About TolvaneTest...");
    EXPECT_TRUE(::GetMenuState(hMenu, nCount, MF_BYPOSITION) & MF_SEPARATOR);
    wnd.DestroyWindow();
}

TEST(AfxToolTipCtrl, ToolsHoldTheirTextAndFollowUpdates)
{
    CWnd owner;
    ASSERT_TRUE(owner.Attach(CreatePlainWindow()));
    CWnd control;
    ASSERT_TRUE(control.Attach(CreatePlainWindow(owner.m_hWnd)));
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&control));
    EXPECT_EQ(CWnd::FromHandlePermanent(tip.m_hWnd), &tip);
    // The tooltip is a popup, not a child of the control; it is owned by a top-level window and is
    // destroyed with it.
    EXPECT_TRUE(tip.GetStyle() & WS_POPUP);
    const RECT rect = { 0, 0, 50, 20 };
    EXPECT_TRUE(tip.AddTool(&control, "mailto:team@example.com", &rect, 1));
    EXPECT_EQ(tip.SendMessage(TTM_GETTOOLCOUNT), 1);
    EXPECT_EQ(ToolText(tip, control, 1), "mailto:team@example.com");
    // The window and id 1 name the tool added above, so its text is replaced.
    tip.UpdateTipText("http://example.com/", &control, 1);
    EXPECT_EQ(ToolText(tip, control, 1), "http://example.com/");

    // Destroying the owner takes the tooltip with it, and the object lets go.
    owner.DestroyWindow();
    EXPECT_EQ(tip.m_hWnd, nullptr);
    // The control's window went with the owner too, so its object drops the dead handle.
    control.Detach();
}
