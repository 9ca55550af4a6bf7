// CSarnel under a real dialog parent: fitting, attachment, colours, hovering with the
// real mouse, underline modes, tooltip and cursor.
#include "ControlTestWindows.h"
#include "SarnelProbe.h"

#include <gtest/gtest.h>

using namespace controltests;

namespace {

// Binds CSarnel to static children of a real dialog and checks size, fonts, colours and cursor as
// the system reports or paints them. The usual path is through LinkUnderTest, which makes the
// static, attaches the control and paints; a test then moves the mouse or calls a setter and reads
// the result through the probe or window messages. Hovering begins with a mouse message but ends
// in a timer poll, so tests pump messages after the mouse has left. The last tests watch what
// destroying a link leaves behind.
const UINT kLinkId = 1008;
const DWORD kLinkStyle = 0x50020200;   // the About box's link: left-aligned, SS_CENTERIMAGE
const COLORREF kNormal = RGB(0, 0, 238);
const COLORREF kVisited = RGB(85, 26, 139);
const COLORREF kHover = RGB(255, 0, 0);

// A positive height asks for the cell height, internal leading included. The caller deletes the
// font.
HFONT MakeFont(int nCellHeight, BOOL bUnderline = FALSE)
{
    return CreateFontA(nCellHeight, 0, 0, 0, FW_NORMAL, FALSE, bUnderline, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
}

// Measures on the screen's DC and puts the old font back before the release, because a font cannot
// be deleted while a DC has it selected. An empty text has width 0.
SIZE TextSize(HFONT hFont, const char* pszText)
{
    HDC hDC = GetDC(nullptr);
    HGDIOBJ hOld = SelectObject(hDC, hFont);
    SIZE size = {};
    GetTextExtentPoint32A(hDC, pszText, lstrlenA(pszText), &size);
    SelectObject(hDC, hOld);
    ReleaseDC(nullptr, hDC);
    return size;
}

RECT RectInParent(HWND hWnd)
{
    RECT rect;
    GetWindowRect(hWnd, &rect);
    // The rectangle is passed as two points, so both corners go from screen to parent coordinates
    // in one call.
    MapWindowPoints(nullptr, GetParent(hWnd), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// What the reflected colour message leaves in a DC, as the parent hands it on.
struct ColourAnswer {
    COLORREF crText;
    int nBkMode;
    HBRUSH hBrush;
};
ColourAnswer AskColours(CTestParent& parent, HWND hLink)
{
    HDC hDC = CreateCompatibleDC(nullptr);
    // Both starting values differ from what a link answers, so a message that nobody handled would
    // not look like a correct reply.
    SetTextColor(hDC, RGB(1, 1, 1));
    SetBkMode(hDC, OPAQUE);
    HBRUSH hBrush = reinterpret_cast<HBRUSH>(
        SendMessageA(parent.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hDC), reinterpret_cast<LPARAM>(hLink)));
    // Read before the DC is deleted; the colours live in it.
    ColourAnswer answer = {GetTextColor(hDC), GetBkMode(hDC), hBrush};
    DeleteDC(hDC);
    return answer;
}

// A link made under its own parent, the dialog's font on it.
struct LinkUnderTest {
    // Declared first so that it outlives the link's framework object.
    CTestParent parent;
    CSarnelProbe link;
    explicit LinkUnderTest(const char* pszText = "Send mail to the team", DWORD dwStyle = kLinkStyle)
    {
        // No URL is set before the binding, so this text also becomes the URL and the tooltip's
        // text.
        parent.AddStatic(kLinkId, dwStyle, pszText, {60, 100, 200, 113});
        parent.Bind(kLinkId, link);
        PaintNow(parent.m_hWnd);
    }
};

// Somewhere in the parent, well away from the link.
void MoveMouseAway(LinkUnderTest& t)
{
    // The move pumps for 50 ms, which need not include a hover poll; a test that relies on
    // hovering having ended pumps longer.
    MoveMouseToClientPoint(t.parent.m_hWnd, 5, 5);
}

// Dispatches the hover timer's ticks only, so that what they invalidate stays visible.
void RunTimerTicks(HWND hLink, DWORD milliseconds)
{
    // The unsigned difference stays right when the tick count wraps around.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds)
    {
        MSG msg;
        // The filter leaves paint and mouse messages undispatched. A WM_PAINT would validate the
        // area that the caller wants to inspect.
        while (PeekMessageA(&msg, hLink, WM_TIMER, WM_TIMER, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
}

}  // namespace

TEST(SarnelFit, WindowTakesTheTextSizeAsTheStyleSays)
{
    const char* pszText = "Send mail";
    struct Case {
        const char* name;
        DWORD dwStyle;
        int nCellHeight;
        RECT expected;   // in the parent, from a 100 x 20 window at (10, 30)
    } cases[] = {
        // Centred vertically: 20 against 15 needed shrinks by 2 at each edge, 25 needed grows by 2.
        {"centre image, 15 needed", SS_CENTERIMAGE, 15, {10, 32, 0, 48}},
        {"centre image, 25 needed", SS_CENTERIMAGE, 25, {10, 28, 0, 52}},
        {"top stays, 15 needed", 0, 15, {10, 30, 0, 45}},
        {"top stays, 25 needed", 0, 25, {10, 30, 0, 55}},
        {"centred horizontally", SS_CENTER, 15, {0, 30, 0, 45}},
        {"right edge stays", SS_RIGHT, 15, {0, 30, 110, 45}},
    };
    // Halves are rounded towards zero. Centred vertically, 20 against 15 moves each edge by 2,
    // from 30 to 32 and from 50 to 48, so the window ends 16 high and not 15; 25 needed gives 28
    // to 52, which is 24.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The font size whose text is exactly that high (the font mapper rounds).
        HFONT hFont = nullptr, hUnderlined = nullptr;
        SIZE needed = {};
        // Tries seven heights around the wanted one and stops at the first whose measured height
        // matches.
        for (int nHeight = c.nCellHeight - 3; nHeight <= c.nCellHeight + 3 && needed.cy != c.nCellHeight; ++nHeight)
        {
            // Drops the pair of the previous try; on the first pass both are null and there is
            // nothing to delete.
            DeleteObject(hFont);
            DeleteObject(hUnderlined);
            hFont = MakeFont(nHeight);
            hUnderlined = MakeFont(nHeight, TRUE);
            // The underlined font is measured because the control fits its window to that one.
            needed = TextSize(hUnderlined, pszText);
        }
        // Without an exact match the expected edges would be wrong and the control would be blamed
        // for it.
        ASSERT_EQ(c.nCellHeight, needed.cy);
        RECT expected = c.expected;
        // The table's zeros are filled in here, since the width depends on the font. For a width
        // of 47 the inset is 26, so the window goes from 36 to 84, one pixel wider than the text.
        // SS_CENTERIMAGE is a separate bit and takes the left-aligned branch.
        if (c.dwStyle & SS_CENTER)
        {
            int nInset = (100 - needed.cx) / 2;
            expected.left = 10 + nInset;
            expected.right = 110 - nInset;
        }
        else if (c.dwStyle & SS_RIGHT)
            expected.left = 110 - needed.cx;
        else
            expected.right = 10 + needed.cx;

        CTestParent parent;
        HWND hStatic = parent.AddStatic(kLinkId, WS_CHILD | WS_VISIBLE | c.dwStyle, pszText, {10, 30, 110, 50}, false);
        // The font has to be in place before the binding, as attachment is what measures the text
        // and sizes the window.
        SendMessageA(hStatic, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
        {
            CSarnel link;
            parent.Bind(kLinkId, link);
            RECT actual = RectInParent(link.m_hWnd);
            EXPECT_TRUE(EqualRect(&expected, &actual))
                << actual.left << "," << actual.top << "-" << actual.right << "," << actual.bottom << " instead of "
                << expected.left << "," << expected.top << "-" << expected.right << "," << expected.bottom;
            // The window goes first, because it still uses the fonts deleted below.
            link.DestroyWindow();
        }
        DeleteObject(hUnderlined);
        DeleteObject(hFont);
    }
}

TEST(SarnelFit, BorderIsKeptAndTheTextIsMeasuredNotTheUrl)
{
    CTestParent parent;
    HFONT hFont = MakeFont(15);
    HWND hStatic = parent.AddStatic(kLinkId, WS_CHILD | WS_VISIBLE | WS_BORDER, "Mail", {10, 30, 200, 80}, false);
    SendMessageA(hStatic, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    CSarnelProbe link;
    // The long URL is set before the binding, so it is already known when the window is fitted; a
    // fit to it would give a much wider client area.
    link.SetLinkURL("mailto:a-much-longer-address-than-the-text@example.com");
    parent.Bind(kLinkId, link);
    HFONT hUnderlined = MakeFont(15, TRUE);
    SIZE needed = TextSize(hUnderlined, "Mail");
    RECT client;
    GetClientRect(link.m_hWnd, &client);
    // The client area, not the window, matches the text, so the border lies outside it.
    EXPECT_EQ(needed.cx, client.right);
    EXPECT_EQ(needed.cy, client.bottom);
    RECT window = RectInParent(link.m_hWnd);
    // Without centring styles the top left corner stays where it was.
    EXPECT_EQ(10, window.left);
    EXPECT_EQ(30, window.top);
    EXPECT_EQ(needed.cx + 2, window.right - window.left) << "one-pixel border on each side";
    link.DestroyWindow();
    DeleteObject(hUnderlined);
    DeleteObject(hFont);
}

TEST(SarnelAttach, UrlAndTextAreFilledFromEachOther)
{
    struct Case {
        const char* name;
        const char* pszUrlBefore;   // nullptr: SetLinkURL not called
        const char* pszText;
        const char* pszTextAfter;
        const char* pszUrlAfter;
    } cases[] = {
        {"both empty stay empty", nullptr, "", "", ""},
        {"a URL only becomes the text", "mailto:team@example.com", "", "mailto:team@example.com", "mailto:team@example.com"},
        {"a text only becomes the URL", nullptr, "Write to us", "Write to us", "Write to us"},
        {"both given stay apart", "mailto:team@example.com", "Write to us", "Write to us", "mailto:team@example.com"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestParent parent;
        parent.AddStatic(kLinkId, kLinkStyle, c.pszText, {60, 100, 200, 113});
        CSarnelProbe link;
        if (c.pszUrlBefore != nullptr)
            link.SetLinkURL(c.pszUrlBefore);
        parent.Bind(kLinkId, link);
        // Only an empty side is filled from the other at attachment, so two given values remain
        // different.
        EXPECT_EQ(c.pszTextAfter, WindowText(link.m_hWnd));
        EXPECT_EQ(c.pszUrlAfter, link.Url());
        EXPECT_EQ(c.pszUrlAfter, link.TipText());
        // The style given to the static lacks this bit, so the control adds it. A static without
        // it lets mouse messages through to the parent and could be neither hovered nor clicked.
        EXPECT_NE(0, GetWindowLongA(link.m_hWnd, GWL_STYLE) & SS_NOTIFY);
        EXPECT_NE(nullptr, link.PlainFont());
        EXPECT_NE(nullptr, link.UnderlinedFont());
        RECT client;
        GetClientRect(link.m_hWnd, &client);
        // The first case expects a width of 0, since neither side has any text.
        EXPECT_EQ(TextSize(link.UnderlinedFont(), c.pszTextAfter).cx, client.right) << "fitted";
        link.DestroyWindow();
    }
}

TEST(SarnelAttach, WindowKeepsTheDialogFontUntilHoveringChanges)
{
    LinkUnderTest t;
    // The handle is the dialog's own; attachment makes the plain and the underlined font but does
    // not set either.
    EXPECT_EQ(t.parent.DialogFont(), reinterpret_cast<HFONT>(SendMessageA(t.link.m_hWnd, WM_GETFONT, 0, 0)));
    LOGFONT lfPlain = {}, lfUnderlined = {};
    GetObjectA(t.link.PlainFont(), sizeof(lfPlain), &lfPlain);
    GetObjectA(t.link.UnderlinedFont(), sizeof(lfUnderlined), &lfUnderlined);
    LOGFONT lfDialog = ReportedLogFont(t.parent.m_hWnd);
    // Both fonts are derived from the dialog's, so height and face must agree and the underline
    // alone differs.
    EXPECT_EQ(lfDialog.lfHeight, lfPlain.lfHeight);
    EXPECT_STREQ(lfDialog.lfFaceName, lfPlain.lfFaceName);
    EXPECT_FALSE(lfPlain.lfUnderline);
    EXPECT_TRUE(lfUnderlined.lfUnderline);
    EXPECT_EQ(lfDialog.lfHeight, lfUnderlined.lfHeight);
    t.link.DestroyWindow();
}

TEST(SarnelColours, ReflectedColourMessageGivesTheStateColourOnNoBackground)
{
    LinkUnderTest t;
    HBRUSH hNull = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    ColourAnswer normal = AskColours(t.parent, t.link.m_hWnd);
    EXPECT_EQ(kNormal, normal.crText);
    EXPECT_EQ(TRANSPARENT, normal.nBkMode);
    // With the null brush nothing is filled behind the text, so what the parent has erased stays
    // visible.
    EXPECT_EQ(hNull, normal.hBrush);

    // Stays set during the hover check below, which can then show which state wins.
    t.link.MarkVisited(TRUE);
    EXPECT_EQ(kVisited, AskColours(t.parent, t.link.m_hWnd).crText);

    MoveMouseToClientPoint(t.link.m_hWnd, 3, 3);
    ASSERT_TRUE(t.link.Hovering());
    ColourAnswer hover = AskColours(t.parent, t.link.m_hWnd);
    EXPECT_EQ(kHover, hover.crText) << "hovering wins over visited";
    EXPECT_EQ(TRANSPARENT, hover.nBkMode);
    EXPECT_EQ(hNull, hover.hBrush);
    // Ends the test with the cursor off the link, so a later link at the same place starts
    // unhovered.
    MoveMouseAway(t);
    t.link.DestroyWindow();
}

TEST(SarnelColours, StaticPaintsTheTextInTheLinkColourOnTheButtonFace)
{
    LinkUnderTest t;
    t.link.Invalidate();
    PaintNow(t.parent.m_hWnd);
    Pixels pixels = CaptureClient(t.link.m_hWnd);
    EXPECT_GT(pixels.Count(kNormal), 10);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), pixels.At(pixels.width - 1, 0)) << "the erased background";

    // No Invalidate here, unlike above: the call itself must cause the repaint.
    t.link.MarkVisited(TRUE);
    PaintNow(t.parent.m_hWnd);
    pixels = CaptureClient(t.link.m_hWnd);
    // Text is drawn transparently, so a repaint without erasing could leave pixels of the old
    // colour.
    EXPECT_EQ(0, pixels.Count(kNormal));
    EXPECT_GT(pixels.Count(kVisited), 10);
    t.link.DestroyWindow();
}

TEST(SarnelHover, MouseEntersAndTheTimerPollEndsItOutside)
{
    LinkUnderTest t;
    MoveMouseAway(t);
    ASSERT_FALSE(t.link.Hovering());

    MoveMouseToClientPoint(t.link.m_hWnd, 4, 4);
    EXPECT_TRUE(t.link.Hovering());
    EXPECT_TRUE(ReportedLogFont(t.link.m_hWnd).lfUnderline) << "underlined while hovered";

    // Time alone must not end hovering; each poll has to find the cursor still inside.
    PumpMessages(350);   // several polls with the cursor inside
    EXPECT_TRUE(t.link.Hovering());

    MoveMouseAway(t);
    PumpMessages(350);
    EXPECT_FALSE(t.link.Hovering());
    EXPECT_FALSE(ReportedLogFont(t.link.m_hWnd).lfUnderline);
    // After one hover the window has the control's plain font, no longer the dialog's handle it
    // started with.
    EXPECT_EQ(t.link.PlainFont(), reinterpret_cast<HFONT>(SendMessageA(t.link.m_hWnd, WM_GETFONT, 0, 0)));

    // A second entry shows that leaving has reset the state and that hovering can begin afresh.
    MoveMouseToClientPoint(t.link.m_hWnd, 4, 4);
    EXPECT_TRUE(t.link.Hovering()) << "hovering again";
    MoveMouseAway(t);
    PumpMessages(350);
    t.link.DestroyWindow();
}

TEST(SarnelHover, LeavingRepaintsTheWholeClientArea)
{
    LinkUnderTest t;
    t.link.SetUnderlineMode(CSarnel::UNDERLINE_ALWAYS);   // no font change to repaint on its own
    MoveMouseToClientPoint(t.link.m_hWnd, 4, 4, 0);
    PumpMessages(0);
    ASSERT_TRUE(t.link.Hovering());
    // Paints what entering has invalidated, so that it is not waiting when the leave is measured.
    PaintNow(t.parent.m_hWnd);
    MoveMouseToClientPoint(t.parent.m_hWnd, 5, 5, 0);   // no pumping: only the poll may notice
    ValidateRect(t.link.m_hWnd, nullptr);
    // Only the poll's ticks are dispatched, so the area it invalidates is still pending at the
    // check below.
    RunTimerTicks(t.link.m_hWnd, 300);
    ASSERT_FALSE(t.link.Hovering());
    // The invalidated rectangle reaches 10 pixels below; the system clips it to the client.
    RECT update = {}, client;
    GetClientRect(t.link.m_hWnd, &client);
    EXPECT_TRUE(GetUpdateRect(t.link.m_hWnd, &update, FALSE));
    // The pending area has to be the whole client area: a part left out would keep the hover
    // colour.
    EXPECT_TRUE(EqualRect(&client, &update));
    EXPECT_TRUE(ReportedLogFont(t.link.m_hWnd).lfUnderline) << "always underlined";
    t.link.DestroyWindow();
}

TEST(SarnelUnderline, ModesSetTheirFontsAndHoverFollowsThem)
{
    struct Case {
        int nMode;
        bool bUnderlinedIdle;
        bool bUnderlinedHovered;
    } cases[] = {
        {CSarnel::UNDERLINE_ALWAYS, true, true},
        {CSarnel::UNDERLINE_NEVER, false, false},
        {CSarnel::UNDERLINE_HOVER, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.nMode);
        LinkUnderTest t;
        MoveMouseAway(t);
        // From another mode, so that the call is a change.
        t.link.SetUnderlineMode(c.nMode == CSarnel::UNDERLINE_NEVER ? CSarnel::UNDERLINE_ALWAYS : CSarnel::UNDERLINE_NEVER);
        // The mode in force must take effect at once, without a mouse move; the idle check follows
        // directly.
        t.link.SetUnderlineMode(c.nMode);
        EXPECT_EQ(c.nMode, t.link.UnderlineMode());
        EXPECT_EQ(c.bUnderlinedIdle, ReportedLogFont(t.link.m_hWnd).lfUnderline != 0);
        MoveMouseToClientPoint(t.link.m_hWnd, 4, 4);
        // Never-underline must not stop hovering itself, so the state is asserted before the font
        // is looked at.
        ASSERT_TRUE(t.link.Hovering());
        EXPECT_EQ(c.bUnderlinedHovered, ReportedLogFont(t.link.m_hWnd).lfUnderline != 0);
        MoveMouseAway(t);
        PumpMessages(300);
        EXPECT_EQ(c.bUnderlinedIdle, ReportedLogFont(t.link.m_hWnd).lfUnderline != 0) << "after leaving";
        t.link.DestroyWindow();
    }
}

TEST(SarnelUnderline, CurrentModeChangesNothing)
{
    LinkUnderTest t;
    // A font the control does not know: had the call set its own font again, the handle read back
    // would be another.
    HFONT hMarker = MakeFont(11);
    SendMessageA(t.link.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(hMarker), FALSE);
    ValidateRect(t.link.m_hWnd, nullptr);
    // Hover is the mode a link has after attachment, so this asks for what is already set.
    t.link.SetUnderlineMode(CSarnel::UNDERLINE_HOVER);
    EXPECT_EQ(hMarker, reinterpret_cast<HFONT>(SendMessageA(t.link.m_hWnd, WM_GETFONT, 0, 0)));
    EXPECT_FALSE(GetUpdateRect(t.link.m_hWnd, nullptr, FALSE));
    t.link.DestroyWindow();
    // Deleted after the window that used it.
    DeleteObject(hMarker);
}

TEST(SarnelUnderline, ModeBeforeAttachmentIsReplacedByHover)
{
    CTestParent parent;
    parent.AddStatic(kLinkId, kLinkStyle, "Text", {60, 100, 200, 113});
    CSarnelProbe link;
    link.SetUnderlineMode(CSarnel::UNDERLINE_ALWAYS);
    // Without a window there is no font to set, so the call stores the mode and no more.
    EXPECT_EQ(CSarnel::UNDERLINE_ALWAYS, link.UnderlineMode()) << "stored without a window";
    parent.Bind(kLinkId, link);
    // Attachment overwrites the stored mode; a caller who wants another one has to set it after
    // the binding.
    EXPECT_EQ(CSarnel::UNDERLINE_HOVER, link.UnderlineMode());
    // Here the window gets the control's plain font, whereas a link with no mode set beforehand
    // keeps the dialog's handle.
    EXPECT_EQ(link.PlainFont(), reinterpret_cast<HFONT>(SendMessageA(link.m_hWnd, WM_GETFONT, 0, 0)));
    link.DestroyWindow();
}

TEST(SarnelTip, TooltipShowsTheUrlAndFollowsSetLinkUrl)
{
    LinkUnderTest t("Write to the team");
    ASSERT_NE(nullptr, t.link.TipWindow());
    EXPECT_EQ("Write to the team", t.link.TipText());
    RECT before;
    GetClientRect(t.link.m_hWnd, &before);

    // Changes the URL and the tooltip but not the shown text, so the window has nothing to refit.
    t.link.SetLinkURL("mailto:team@example.com");
    EXPECT_EQ("mailto:team@example.com", t.link.TipText());
    EXPECT_EQ("mailto:team@example.com", t.link.Url());
    EXPECT_EQ("Write to the team", WindowText(t.link.m_hWnd)) << "the shown text stays";
    RECT after;
    GetClientRect(t.link.m_hWnd, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    t.link.DestroyWindow();
}

TEST(SarnelText, SetLinkTextReplacesTheTextAndRefits)
{
    LinkUnderTest t("Short");
    t.link.SetLinkText("A rather longer text");
    EXPECT_EQ("A rather longer text", WindowText(t.link.m_hWnd));
    RECT client;
    GetClientRect(t.link.m_hWnd, &client);
    EXPECT_EQ(TextSize(t.link.UnderlinedFont(), "A rather longer text").cx, client.right);
    // Null is ignored and does not clear the text.
    t.link.SetLinkText(nullptr);
    EXPECT_EQ("A rather longer text", WindowText(t.link.m_hWnd));
    t.link.DestroyWindow();
}

TEST(SarnelCursor, HandCursorIsShownOverTheLink)
{
    LinkUnderTest t;
    // A system cursor is shared: loading it again gives the same handle, so handles can be
    // compared, and it is not destroyed here.
    HCURSOR hHand = LoadCursorA(nullptr, IDC_HAND);
    ASSERT_NE(nullptr, hHand);
    EXPECT_EQ(hHand, t.link.HandCursor());
    // Starts outside, so the move that follows really enters the link and makes the system ask for
    // a cursor.
    MoveMouseAway(t);
    MoveMouseToClientPoint(t.link.m_hWnd, 4, 4);
    EXPECT_EQ(hHand, GetCursor());
    MoveMouseAway(t);
    PumpMessages(200);
    t.link.DestroyWindow();
}

namespace {

// Whether the hover timer still ran when the window got WM_DESTROY: the probe kills it
// there, and KillTimer tells whether there was one.
HWND g_hDestroyed;
// -1 means that WM_DESTROY was not seen, which differs from both answers and fails either
// comparison.
int g_nTimerAtDestroy = -1;

// This hook runs before the window procedure gets the message, so it sees the timer as it was
// before any WM_DESTROY handler. A control that killed its timer only in such a handler would
// still be reported with 1. The window to watch and the answer are globals because a hook
// procedure has no parameter for them.
LRESULT CALLBACK ProbeTimerAtDestroy(int nCode, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* pMessage = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION && pMessage->hwnd == g_hDestroyed && pMessage->message == WM_DESTROY)
        g_nTimerAtDestroy = KillTimer(pMessage->hwnd, 100) ? 1 : 0;
    // Other hooks of the thread get the message too.
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// Destroys the window with the call given; 1 when the timer with id 100 was still there
// at WM_DESTROY, 0 when it was not.
template <typename Destroy>
int TimerAtDestroy(HWND hWnd, Destroy destroy)
{
    g_hDestroyed = hWnd;
    g_nTimerAtDestroy = -1;
    // Hooks this thread alone, so no module handle is needed; the window must belong to the
    // calling thread.
    HHOOK hHook = SetWindowsHookExA(WH_CALLWNDPROC, ProbeTimerAtDestroy, nullptr, GetCurrentThreadId());
    destroy();
    UnhookWindowsHookEx(hHook);
    return g_nTimerAtDestroy;
}

}  // namespace

TEST(SarnelLifetime, DestroyingTheLinkWhileHoveredKillsItsTimer)
{
    // The probe itself: a plain window's timer is still there at WM_DESTROY.
    CTestParent parent;
    HWND hPlain = parent.AddStatic(1, WS_CHILD | WS_VISIBLE, "plain", {0, 0, 50, 20});
    SetTimer(hPlain, 100, 100, nullptr);
    // Proves that the hook can answer 1; otherwise the 0 expected for the link could come from a
    // probe that finds nothing.
    ASSERT_EQ(1, TimerAtDestroy(hPlain, [&] { ::DestroyWindow(hPlain); }));

    LinkUnderTest t;
    MoveMouseAway(t);
    MoveMouseToClientPoint(t.link.m_hWnd, 4, 4);
    ASSERT_TRUE(t.link.Hovering()) << "the hover timer runs";
    // Zero asks for more than a dead timer afterwards: it must be gone by the time WM_DESTROY is
    // sent. Destroying through the control's own method gives it the chance to act before that.
    EXPECT_EQ(0, TimerAtDestroy(t.link.m_hWnd, [&] { t.link.DestroyWindow(); }));
    MoveMouseAway(t);
}

TEST(SarnelLifetime, ThousandLinksLeaveNoGdiOrUserObject)
{
    CTestParent parent;
    auto makeAndDestroy = [&parent]() {
        parent.AddStatic(kLinkId, kLinkStyle, "Send mail to the team", {60, 100, 200, 113});
        CSarnelProbe link;
        parent.Bind(kLinkId, link);
        link.SetLinkURL("mailto:team@example.com");
        // Hovering switches the fonts and starts the timer.
        SendMessageA(link.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
        PaintNow(parent.m_hWnd);
        // Copied before the destruction, so the old handles can be asked about afterwards.
        HGDIOBJ hFonts[2] = {link.PlainFont(), link.UnderlinedFont()};
        HWND hTip = link.TipWindow();
        link.DestroyWindow();
        return std::make_pair(std::make_pair(hFonts[0], hFonts[1]), hTip);
    };
    makeAndDestroy();   // the first one loads the shared cursor and warms the system's caches
    int nGdiBefore = CountGdiObjects();
    int nUserBefore = CountUserObjects();
    // A count of 0 would mean that the platform gave no numbers, and equal zeros at the end would
    // prove nothing.
    ASSERT_GT(nGdiBefore, 0);
    ASSERT_GT(nUserBefore, 0);
    for (int i = 0; i < 1000; ++i)
    {
        auto handles = makeAndDestroy();
        // GetObjectType answers 0 for a handle that is no longer an object. Checking inside the
        // loop names the first link that left something, which the totals below cannot.
        ASSERT_EQ(0u, GetObjectType(handles.first.first)) << "plain font of link " << i;
        ASSERT_EQ(0u, GetObjectType(handles.first.second)) << "underlined font of link " << i;
        ASSERT_FALSE(IsWindow(handles.second)) << "tooltip of link " << i;
    }
    // One pass handles messages still queued from the last link before the objects are counted.
    PumpMessages(0);
    // The totals also cover objects whose handles the test does not know; one left by each link
    // would show as a difference of 1000.
    EXPECT_EQ(nGdiBefore, CountGdiObjects());
    EXPECT_EQ(nUserBefore, CountUserObjects());
}
