// The banners as painted on the screen, and where the minimised dialog draws its icon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppSession.h"
#include "DialogUnits.h"
#include "IconPlacement.h"
#include "XdoTool.h"

using apptest::AppSession;

namespace {

// 32-bit pixels of a width x height picture, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
};

Picture Capture(HDC hSource, int x, int y, int width, int height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * height);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* pBits = NULL;
    HBITMAP hBitmap = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &pBits, NULL, 0);
    HDC hMemory = CreateCompatibleDC(NULL);
    HGDIOBJ hOld = SelectObject(hMemory, hBitmap);
    BitBlt(hMemory, 0, 0, width, height, hSource, x, y, SRCCOPY);
    GdiFlush();
    memcpy(picture.pixels.data(), pBits, picture.pixels.size() * sizeof(DWORD));
    SelectObject(hMemory, hOld);
    DeleteDC(hMemory);
    DeleteObject(hBitmap);
    for (DWORD& pixel : picture.pixels)
        pixel &= 0x00FFFFFF;
    return picture;
}

// The banner's client area as it is on the screen now, as far as the dialog shows it:
// the banners are one dialog unit wider than the dialog.
Picture ScreenPicture(HWND hBanner)
{
    RECT rc = {};
    GetClientRect(hBanner, &rc);
    POINT origin = {0, 0};
    ClientToScreen(hBanner, &origin);
    RECT rcDialog = {};
    GetClientRect(GetParent(hBanner), &rcDialog);
    MapWindowPoints(GetParent(hBanner), NULL, reinterpret_cast<POINT*>(&rcDialog), 2);
    int width = rc.right;
    if (origin.x + width > rcDialog.right)
        width = rcDialog.right - origin.x;
    HDC hScreen = GetDC(NULL);
    Picture picture = Capture(hScreen, origin.x, origin.y, width, rc.bottom);
    ReleaseDC(NULL, hScreen);
    return picture;
}

// What the visible part of a banner shows: the text in blue on white, opaque,
// word-wrapped in the whole banner, 20 pixels in from the left and 8 down, in the given font.
Picture ExpectedPicture(HWND hBanner, int visibleWidth, const std::string& text, const LOGFONT& lf)
{
    RECT rcBanner = {};
    GetClientRect(hBanner, &rcBanner);
    int width = rcBanner.right;
    int height = rcBanner.bottom;
    HDC hScreen = GetDC(NULL);
    HDC hDraw = CreateCompatibleDC(hScreen);
    HBITMAP hBitmap = CreateCompatibleBitmap(hScreen, width, height);
    HGDIOBJ hOldBitmap = SelectObject(hDraw, hBitmap);
    HFONT hFont = CreateFontIndirectA(&lf);
    HGDIOBJ hOldFont = SelectObject(hDraw, hFont);
    RECT rc = {0, 0, width, height};
    HBRUSH hWhite = CreateSolidBrush(0x00FFFFFF);
    FillRect(hDraw, &rc, hWhite);
    DeleteObject(hWhite);
    SetTextColor(hDraw, 0x00FF0000);
    SetBkColor(hDraw, 0x00FFFFFF);
    SetBkMode(hDraw, OPAQUE);
    rc.left += 20;
    rc.top += 8;
    DrawTextA(hDraw, text.c_str(), static_cast<int>(text.size()), &rc, DT_LEFT | DT_WORDBREAK);
    Picture picture = Capture(hDraw, 0, 0, visibleWidth, height);
    SelectObject(hDraw, hOldFont);
    DeleteObject(hFont);
    SelectObject(hDraw, hOldBitmap);
    DeleteObject(hBitmap);
    DeleteDC(hDraw);
    ReleaseDC(NULL, hScreen);
    return picture;
}

size_t DifferingPixels(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return static_cast<size_t>(-1);
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        n += a.pixels[i] != b.pixels[i];
    return n;
}

}  // namespace

// The dialog font two units larger (it is a character height, so further from zero
// downwards), bold for the instruction and normal for the log file; blue on white.
TEST(Banners, PaintBlueOnWhiteInTheEnlargedFontBoldThenNormal)
{
    AppSession session;
    ASSERT_TRUE(session.Start());
    LOGFONT lf = apptest::ReferenceDialog().DialogFont();
    ASSERT_LT(lf.lfHeight, 0);
    lf.lfHeight -= 2;

    struct BannerCase {
        int id;
        LONG weight;
        LONG otherWeight;
    } const kBanners[] = {{1006, FW_BOLD, FW_NORMAL}, {1007, FW_NORMAL, FW_BOLD}};
    for (const BannerCase& banner : kBanners) {
        SCOPED_TRACE(banner.id);
        HWND hBanner = GetDlgItem(session.MainWindow(), banner.id);
        ASSERT_TRUE(hBanner != NULL);
        Picture shown = ScreenPicture(hBanner);
        std::string text = apptest::WindowText(hBanner);

        LOGFONT lfExpected = lf;
        lfExpected.lfWeight = banner.weight;
        EXPECT_EQ(0u, DifferingPixels(shown, ExpectedPicture(hBanner, shown.width, text, lfExpected)));

        // The comparison tells the weights and heights apart.
        LOGFONT lfOther = lf;
        lfOther.lfWeight = banner.otherWeight;
        EXPECT_NE(0u, DifferingPixels(shown, ExpectedPicture(hBanner, shown.width, text, lfOther)));
        LOGFONT lfDialogHeight = lfExpected;
        lfDialogHeight.lfHeight += 2;
        EXPECT_NE(0u, DifferingPixels(shown, ExpectedPicture(hBanner, shown.width, text, lfDialogHeight)));
    }
    ASSERT_TRUE(testsupport::PressKeys(session.MainWindow(), "Escape"));
    ASSERT_TRUE(session.WaitForExit(20000));
}

TEST(MinimizedIcon, CentredWithDivisionTowardZero)
{
    struct IconCase {
        int width, height;
        LONG x, y;
    } const kCases[] = {
        {100, 50, 34, 9},
        {99, 49, 34, 9},
        {30, 30, 0, 0},
        {32, 32, 0, 0},
        {20, 20, -5, -5},
    };
    for (const IconCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        POINT pt = MinimizedIconOrigin(c.width, c.height, 32, 32);
        EXPECT_EQ(c.x, pt.x);
        EXPECT_EQ(c.y, pt.y);
    }
}
