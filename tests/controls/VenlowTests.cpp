// CVenlow under a real dialog parent: what it paints, its fonts, its brush, its leaks.
#include "ControlTestWindows.h"
#include "Venlow.h"

#include <gtest/gtest.h>

using namespace controltests;

namespace {

// Places a static control with a CVenlow bound to it under a CTestParent and judges it from
// outside, by the pixels it paints and by what GDI reports about its handles. The paint tests set
// the control up with redraw off, invalidate it, paint through the parent and then search the
// captured client area for exact colours. The font and brush tests use a probe subclass to reach
// the handles the control keeps, and ask GDI whether replaced ones are gone. The lifetime tests
// compare the process's count of GDI objects before and after.
const UINT kBannerId = 1006;
const DWORD kBannerStyle = 0x50020000;   // WS_CHILD | WS_VISIBLE | WS_GROUP, left-aligned
// COLORREF is laid out as 0x00BBGGRR, so the FF in the high colour byte is blue, not red.
const COLORREF kBlue = 0x00FF0000;
const COLORREF kWhite = 0x00FFFFFF;

// Reads what the control keeps to itself.
class CVenlowProbe : public CVenlow
{
public:
    // GetSafeHandle gives null while no font is attached, so this may be called on a control that
    // was never bound.
    HFONT LabelFont() const { return static_cast<HFONT>(m_fontLabel.GetSafeHandle()); }
    // Gives the handle of the moment. SetFillColor replaces the brush, so a value read earlier
    // then names a deleted object.
    HGDIOBJ FillBrush() const { return m_pFillBrush->GetSafeHandle(); }
    LOGFONT LabelLogFont() const
    {
        LOGFONT lf = {};
        GetObjectA(LabelFont(), sizeof(lf), &lf);
        return lf;
    }
};

// The main dialog's set-up of its instruction banner.
void ConfigureAsInstructionBanner(CVenlow& banner, HFONT hDialogFont)
{
    LOGFONT lf = {};
    GetObjectA(hDialogFont, sizeof(lf), &lf);
    // A negative height counts character height and a positive one cell height. Stepping away from
    // zero enlarges both: -11 becomes -13, and 16 becomes 18.
    lf.lfHeight = lf.lfHeight > 0 ? lf.lfHeight + 2 : lf.lfHeight - 2;
    banner.SetForegroundColor(kBlue, FALSE);
    banner.SetFillColor(kWhite, FALSE);
    // Must come before SetLogFont. SetBoldFace rebuilds the font from the window's own, so calling
    // it afterwards would lose the enlarged height, while its flag still decides the weight of the
    // font set next.
    banner.SetBoldFace(TRUE, FALSE);
    banner.SetLogFont(&lf, FALSE);
    // The margins are plain fields and every setter above is told not to redraw, so the caller has
    // to invalidate the control before painting.
    banner.m_nLeftMargin = 20;
    banner.m_nTopMargin = 8;
    banner.SetWindowText("Click on a button to cause this program to crash.  ");
}

int LineHeight(HFONT hFont)
{
    // Text metrics belong to the font selected into a device context, so the screen's is borrowed
    // for the measurement. The old font goes back in before the release.
    HDC hDC = GetDC(nullptr);
    HGDIOBJ hOld = SelectObject(hDC, hFont);
    TEXTMETRICA tm = {};
    GetTextMetricsA(hDC, &tm);
    SelectObject(hDC, hOld);
    ReleaseDC(nullptr, hDC);
    return tm.tmHeight;
}

// A banner-styled control under its own parent.
struct BannerUnderTest {
    // Declared before the banner so that it is destroyed after it: the control's object goes while
    // its parent still exists.
    CTestParent parent;
    CVenlowProbe banner;
    explicit BannerUnderTest(bool bWithFont = true)
    {
        parent.AddStatic(kBannerId, kBannerStyle, "Text", {0, 0, 200, 30}, bWithFont);
        parent.Bind(kBannerId, banner);
    }
};

// A fully opaque icon of one colour, so that its pixels can be found exactly.
HICON MakeSolidIcon(COLORREF colour)
{
    int cx = GetSystemMetrics(SM_CXICON);
    int cy = GetSystemMetrics(SM_CYICON);
    HDC hScreen = GetDC(nullptr);
    // Made compatible with the screen, not with a memory context, whose initial bitmap is
    // monochrome and would give a bitmap without colour.
    HBITMAP hColour = CreateCompatibleBitmap(hScreen, cx, cy);
    HDC hDC = CreateCompatibleDC(hScreen);
    HGDIOBJ hOld = SelectObject(hDC, hColour);
    HBRUSH hBrush = CreateSolidBrush(colour);
    RECT rect = {0, 0, cx, cy};
    FillRect(hDC, &rect, hBrush);
    DeleteObject(hBrush);
    // The bitmap has to leave the context before it is used for the icon and deleted, because GDI
    // won't delete a bitmap that is still selected.
    SelectObject(hDC, hOld);
    DeleteDC(hDC);
    ReleaseDC(nullptr, hScreen);
    // CreateBitmap expects each mask row padded to 16 bits. At 32 x 32 that is (32 + 15) / 16 * 2
    // = 4 bytes a row, 128 in all.
    std::vector<BYTE> maskBits((cx + 15) / 16 * 2 * cy, 0);   // all zero: every pixel opaque
    HBITMAP hMask = CreateBitmap(cx, cy, 1, 1, maskBits.data());
    ICONINFO info = {TRUE, 0, 0, hMask, hColour};
    HICON hIcon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so the originals are deleted here. The icon itself
    // belongs to the caller, who must call DestroyIcon.
    DeleteObject(hMask);
    DeleteObject(hColour);
    return hIcon;
}

}  // namespace

TEST(VenlowPaint, BannerShowsFillAroundTextColourGlyphsPastTheMargins)
{
    CTestParent parent;
    parent.AddStatic(kBannerId, kBannerStyle, "", {0, 0, 376, 40});
    CVenlow banner;
    parent.Bind(kBannerId, banner);
    ConfigureAsInstructionBanner(banner, parent.DialogFont());
    banner.Invalidate();
    PaintNow(parent.m_hWnd);

    Pixels pixels = CaptureClient(banner.m_hWnd);
    ASSERT_EQ(376, pixels.width);
    EXPECT_GT(pixels.Count(kBlue), 20) << "glyph pixels in the text colour";
    // The box takes in every pixel that is not the fill, so blended glyph edges count as well as
    // pure blue.
    RECT ink = pixels.BoundsOfAllBut(kWhite);
    EXPECT_GE(ink.left, 20) << "nothing drawn in the left margin";
    EXPECT_GE(ink.top, 8) << "nothing drawn in the top margin";
    // Four pixels of slack allow for the blank space a glyph may have on its left side.
    EXPECT_LT(ink.left, 24) << "the text starts at the margin";
    // The dialog font is smaller than the banner's, so this limit asks for ink to begin within the
    // first line.
    EXPECT_LT(ink.top, 8 + LineHeight(parent.DialogFont()));
    // Outside the glyphs' box every pixel is the fill: the text cells are opaque white too.
    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            if (x < ink.left || x >= ink.right || y < ink.top || y >= ink.bottom)
            {
                ASSERT_EQ(kWhite, pixels.At(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(VenlowPaint, AlignmentAndWrappingFollowTheStyle)
{
    // The check for wrapping compares pointers, not characters, so a case for long text must use
    // this variable and not an equal literal.
    const char* pszLong = "Information about the crash will be written to the file in this directory.";
    struct Case {
        const char* name;
        DWORD dwAlign;
        const char* pszText;
        int nTopMargin;
    } cases[] = {
        {"left", SS_LEFT, "Wide", 0},
        {"centre", SS_CENTER, "Wide", 0},
        {"right", SS_RIGHT, "Wide", 0},
        {"left, centred one line", SS_LEFT | SS_CENTERIMAGE, "Wide", 0},
        {"centred one line below a top margin of 8", SS_LEFT | SS_CENTERIMAGE, "Wide", 8},
        {"long text wraps", SS_LEFT, pszLong, 0},
        {"long text stays on one line", SS_LEFT | SS_CENTERIMAGE, pszLong, 0},
    };
    const int cx = 200, cy = 80;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestParent parent;
        parent.AddStatic(kBannerId, WS_CHILD | WS_VISIBLE | c.dwAlign, "", {0, 0, cx, cy});
        CVenlow label;
        parent.Bind(kBannerId, label);
        label.SetForegroundColor(kBlue, FALSE);
        label.SetFillColor(kWhite, FALSE);
        label.m_nTopMargin = c.nTopMargin;
        label.SetWindowText(c.pszText);
        label.Invalidate();
        PaintNow(parent.m_hWnd);

        RECT ink = CaptureClient(label.m_hWnd).BoundsOfAllBut(kWhite);
        ASSERT_FALSE(IsRectEmpty(&ink));
        // No font is set on the label, so it still has the copy of the window's font and the
        // dialog font's line height applies.
        int nLine = LineHeight(parent.DialogFont());
        int nMiddleX = (ink.left + ink.right) / 2;
        int nMiddleY = (ink.top + ink.bottom) / 2;
        if (c.dwAlign & SS_CENTERIMAGE)
        {
            EXPECT_LE(ink.bottom - ink.top, nLine) << "one line";
            // For a height of 80 the middle is expected at 40 without a margin and at 44 with one
            // of 8. The tolerance covers ink that does not fill its line evenly.
            EXPECT_NEAR((c.nTopMargin + cy) / 2, nMiddleY, 2) << "centred between top + margin and bottom";
        }
        else if (c.pszText == pszLong)
            EXPECT_GT(ink.bottom - ink.top, 2 * nLine) << "wrapped at word breaks";
        else
            EXPECT_LT(ink.top, 4) << "at the top";

        // SS_LEFT is 0 and can't be tested as a bit. SS_CENTER is 1 and SS_RIGHT is 2, so left
        // alignment is what remains when neither bit is set.
        if (c.dwAlign & SS_CENTER)
            EXPECT_NEAR(cx / 2, nMiddleX, 2);
        else if (c.dwAlign & SS_RIGHT)
            EXPECT_GT(ink.right, cx - 4);
        else
            EXPECT_LT(ink.left, 4);
    }
}

TEST(VenlowPaint, CentreImageTopMarginOfEightMovesTheLineDownByFour)
{
    int nMiddle[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        CTestParent parent;
        parent.AddStatic(kBannerId, WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, "", {0, 0, 200, 60});
        CVenlow label;
        parent.Bind(kBannerId, label);
        label.SetFillColor(kWhite, FALSE);
        label.m_nTopMargin = i == 0 ? 0 : 8;
        label.SetWindowText("Wide");
        label.Invalidate();
        PaintNow(parent.m_hWnd);
        RECT ink = CaptureClient(label.m_hWnd).BoundsOfAllBut(kWhite);
        nMiddle[i] = ink.top + ink.bottom;   // twice the middle, to keep the halves
    }
    // Top and bottom each move by 4, so their sum moves by 8. Both runs draw the same word in the
    // same font, which cancels the glyphs' own offset and allows an exact comparison.
    EXPECT_EQ(8, nMiddle[1] - nMiddle[0]);
}

TEST(VenlowPaint, IconIsCentredInsteadOfTheTextAndIgnoresTheMargins)
{
    const COLORREF kGreen = RGB(0, 255, 0);
    HICON hIcon = MakeSolidIcon(kGreen);
    const int cxIcon = GetSystemMetrics(SM_CXICON), cyIcon = GetSystemMetrics(SM_CYICON);
    struct Case {
        int cx, cy;
    } cases[] = {{100, 60}, {99, 59}, {20, 20}};
    // With a 32-pixel icon the first case puts it at 34,14 and the second at 33,13, the odd halves
    // rounded down. The third starts at -6,-6, so green must fill all 20 x 20 pixels.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy);
        CTestParent parent;
        parent.AddStatic(kBannerId, kBannerStyle, "Text that must not show", {0, 0, c.cx, c.cy});
        CVenlow label;
        parent.Bind(kBannerId, label);
        label.SetForegroundColor(kBlue, FALSE);
        label.SetFillColor(kWhite, FALSE);
        // Margins, text and text colour are all set so that a label that still used one of them
        // would move the green box or show blue.
        label.m_nLeftMargin = 20;
        label.m_nTopMargin = 8;
        // One icon serves all the labels in turn and is destroyed after the loop, so it has to
        // outlive each of them.
        label.m_hLabelIcon = hIcon;
        label.Invalidate();
        PaintNow(parent.m_hWnd);

        Pixels pixels = CaptureClient(label.m_hWnd);
        // An icon larger than the control overhangs it on every side.
        int x = (c.cx - cxIcon) / 2, y = (c.cy - cyIcon) / 2;
        RECT expected = {std::max(0, x), std::max(0, y), std::min(c.cx, x + cxIcon), std::min(c.cy, y + cyIcon)};
        RECT green = pixels.BoundsOf(kGreen);
        EXPECT_TRUE(EqualRect(&expected, &green)) << green.left << "," << green.top << "-" << green.right << "," << green.bottom;
        // The box alone would also fit an icon with holes. A count equal to its area, 1024 for a
        // whole 32 x 32 icon, shows that it is solid.
        EXPECT_EQ((expected.right - expected.left) * (expected.bottom - expected.top), pixels.Count(kGreen));
        EXPECT_EQ(0, pixels.Count(kBlue)) << "no text";
    }
    DestroyIcon(hIcon);
}

TEST(VenlowFont, BoldFlagDecidesTheWeightOfEveryLaterFont)
{
    BannerUnderTest t;
    CVenlowProbe& banner = t.banner;
    LOGFONT lfDialog = ReportedLogFont(banner.m_hWnd);
    ASSERT_EQ(lfDialog.lfHeight, banner.LabelLogFont().lfHeight) << "attachment copies the window's font";

    struct Case {
        BOOL bBold;
        LONG lfGivenWeight;
        LONG lfExpectedWeight;
    } cases[] = {{TRUE, FW_NORMAL, FW_BOLD}, {FALSE, FW_BOLD, FW_NORMAL}, {TRUE, FW_THIN, FW_BOLD}, {FALSE, FW_NORMAL, FW_NORMAL}};
    // The cases share one control, so each also shows that the flag and font left by the case
    // before don't carry over.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "bold " << c.bBold << ", given weight " << c.lfGivenWeight);
        banner.SetBoldFace(c.bBold, FALSE);
        EXPECT_EQ(c.lfExpectedWeight, banner.LabelLogFont().lfWeight) << "SetBoldFace rebuilds from the window's font";
        LOGFONT lf = lfDialog;
        // The height has to differ from the window's font, or the check below could not tell the
        // given font from a rebuilt one.
        lf.lfHeight -= 2;
        lf.lfWeight = c.lfGivenWeight;
        banner.SetLogFont(&lf, TRUE);
        EXPECT_EQ(c.lfExpectedWeight, banner.LabelLogFont().lfWeight);
        EXPECT_EQ(lfDialog.lfHeight - 2, banner.LabelLogFont().lfHeight);
        EXPECT_EQ(c.lfGivenWeight, lf.lfWeight) << "the caller's LOGFONT stays as it was";
    }
}

TEST(VenlowFont, NullLogFontChangesNothing)
{
    BannerUnderTest t;
    CVenlowProbe& banner = t.banner;
    HFONT hBefore = banner.LabelFont();
    // Painting first empties the update region. Otherwise the area still pending from creation
    // would look like a redraw asked for by SetLogFont.
    PaintNow(t.parent.m_hWnd);
    banner.SetLogFont(nullptr, TRUE);
    EXPECT_EQ(hBefore, banner.LabelFont());
    // An equal handle value does not show that the font still exists. GetObjectType gives 0 once
    // it is deleted.
    EXPECT_EQ(static_cast<DWORD>(OBJ_FONT), GetObjectType(hBefore));
    EXPECT_FALSE(GetUpdateRect(banner.m_hWnd, nullptr, FALSE)) << "no redraw asked for";
}

TEST(VenlowFont, WindowWithoutFontTakesTheStockGuiFont)
{
    LOGFONT lfStock = {};
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(lfStock), &lfStock);
    BannerUnderTest t(false);
    CVenlowProbe& banner = t.banner;
    ASSERT_EQ(nullptr, reinterpret_cast<HFONT>(SendMessageA(banner.m_hWnd, WM_GETFONT, 0, 0)));
    EXPECT_STREQ(lfStock.lfFaceName, banner.LabelLogFont().lfFaceName) << "at attachment";
    EXPECT_EQ(lfStock.lfHeight, banner.LabelLogFont().lfHeight);

    // This rebuilds from the window's font, which is null here, so the fall back to the stock font
    // is taken a second time, by another route than attachment.
    banner.SetBoldFace(TRUE, TRUE);
    LOGFONT lf = banner.LabelLogFont();
    EXPECT_STREQ(lfStock.lfFaceName, lf.lfFaceName) << "SetBoldFace";
    EXPECT_EQ(lfStock.lfHeight, lf.lfHeight);
    EXPECT_EQ(FW_BOLD, lf.lfWeight);
}

TEST(VenlowBrush, SetFillColorTwiceLeavesOneBrush)
{
    BannerUnderTest t;
    CVenlowProbe& banner = t.banner;
    HGDIOBJ hFirst = banner.FillBrush();
    banner.SetFillColor(RGB(1, 2, 3), FALSE);
    HGDIOBJ hSecond = banner.FillBrush();
    // Counted with one brush from SetFillColor already in place, so the next call has to delete as
    // many objects as it creates.
    int nObjects = CountGdiObjects();
    banner.SetFillColor(RGB(4, 5, 6), TRUE);
    HGDIOBJ hThird = banner.FillBrush();

    EXPECT_EQ(nObjects, CountGdiObjects());
    EXPECT_EQ(0u, GetObjectType(hFirst));
    EXPECT_EQ(0u, GetObjectType(hSecond));
    LOGBRUSH lb = {};
    ASSERT_EQ(static_cast<int>(sizeof(lb)), GetObjectA(hThird, sizeof(lb), &lb));
    EXPECT_EQ(RGB(4, 5, 6), lb.lbColor);
    // The last pixel of the 200 x 30 control, far from the short text at its left, so only the
    // fill can colour it.
    EXPECT_EQ(RGB(4, 5, 6), CaptureClient(banner.m_hWnd).At(199, 29)) << "redrawn with the new fill";
}

TEST(VenlowLifetime, ThousandControlsLeakNoGdiObject)
{
    CTestParent parent;
    // Returns the handle values only after the window and the control's object are gone. They must
    // not be used for anything but asking GDI whether the objects still exist.
    auto makeAndDestroy = [&parent]() {
        parent.AddStatic(kBannerId, kBannerStyle, "", {0, 0, 200, 30});
        CVenlowProbe banner;
        parent.Bind(kBannerId, banner);
        ConfigureAsInstructionBanner(banner, parent.DialogFont());
        // Replaces the brush once more, so that each round covers replacement as well as creation
        // and destruction.
        banner.SetFillColor(RGB(200, 200, 255), TRUE);
        PaintNow(parent.m_hWnd);
        // Read before DestroyWindow, while the control is sure to hold both objects.
        HGDIOBJ hFont = banner.LabelFont();
        HGDIOBJ hBrush = banner.FillBrush();
        banner.DestroyWindow();
        return std::make_pair(hFont, hBrush);
    };
    makeAndDestroy();   // the first one warms up the system's own caches
    int nBefore = CountGdiObjects();
    // A counter that reported 0 would make the final comparison pass without having measured
    // anything.
    ASSERT_GT(nBefore, 0);
    for (int i = 0; i < 1000; ++i)
    {
        auto handles = makeAndDestroy();
        ASSERT_EQ(0u, GetObjectType(handles.first)) << "font of control " << i;
        ASSERT_EQ(0u, GetObjectType(handles.second)) << "brush of control " << i;
    }
    // Over a thousand rounds even a single object lost per control would show as a difference of
    // 1000.
    EXPECT_EQ(nBefore, CountGdiObjects());
}

TEST(VenlowLifetime, DestroyingAControlWithoutFontDeletesNoFont)
{
    int nBefore = CountGdiObjects();
    {
        // The inner block ends the control's life before the second count. It is never bound to a
        // window, so it never gets a font.
        CVenlowProbe never;
        EXPECT_EQ(nullptr, never.LabelFont());
    }
    EXPECT_EQ(nBefore, CountGdiObjects()) << "its brush is gone, nothing else";
}
