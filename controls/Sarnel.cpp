/*
 * Turns a static control into a link whose look follows the mouse and whose window follows its
 * text. Attachment fills in a missing URL or text from the other, makes a plain and an underlined
 * font, fits the window and adds the tooltip. From then on the first mouse move starts hovering
 * together with a timer, and the timer ends it once the mouse is outside. Both set the state and
 * font and invalidate; the repaint then asks CtlColor for the text colour, over the background
 * OnEraseBkgnd has filled.
 */
#include "Sarnel.h"

#include "ReportedFont.h"

// The reflected entries are messages the static sends to its parent, which an MFC parent hands
// back to the control.
BEGIN_MESSAGE_MAP(CSarnel, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
    ON_CONTROL_REFLECT(STN_CLICKED, OnLinkClicked)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {
const UINT kToolId = 1;
const UINT kHoverPollMs = 100;
const int kLeaveRepaintOverhang = 10;   // pixels below the client area repainted on leaving
const UINT kWinHelpHandCursor = 106;
}

CSarnel::CSarnel()
    : m_crNormalText(RGB(0, 0, 238)),
      m_crVisitedText(RGB(85, 26, 139)),
      m_crHoverText(RGB(255, 0, 0)),
      m_crBack(BACKGROUND_NONE),
      m_bHovering(FALSE),
      m_bLinkVisited(FALSE),
      m_nUnderlineMode(UNDERLINE_HOVER),
      m_bFitToText(TRUE),
      m_hHandCursor(NULL),
      m_nHoverTimerId(100),
      m_bOpenOnClick(TRUE),
      m_bSendClickMsg(FALSE),
      m_bShowTip(TRUE),
      m_bOpenInNewWindow(FALSE)
{
}

CSarnel::~CSarnel()
{
    if (m_hHandCursor != NULL)
    {
        ::DestroyCursor(m_hHandCursor);
        m_hHandCursor = NULL;
    }
    m_fontUnderlined.DeleteObject();
    if (m_brBack.GetSafeHandle() != NULL)
        m_brBack.DeleteObject();
    // m_fontPlain and the tooltip go with their own destructors.
}

// A URL set before attachment is only stored; PreSubclassWindow then keeps it instead of taking
// the window text. The shown text does not change here.
void CSarnel::SetLinkURL(CString strURL)
{
    m_strLinkURL = strURL;
    if (::IsWindow(GetSafeHwnd()))
    {
        FitWindowToText();
        m_wndTip.UpdateTipText(strURL, this, kToolId);
    }
}

// Needs the window to exist: unlike the URL, the text is not stored for a later attachment.
void CSarnel::SetLinkText(LPCTSTR lpszText)
{
    if (lpszText == NULL)
        return;
    // The static paints transparently, so the old text is wiped before the new one comes.
    SetWindowText("");
    RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    SetWindowText(lpszText);
    FitWindowToText();
}

void CSarnel::MarkVisited(BOOL bVisited)
{
    m_bLinkVisited = bVisited;
    if (::IsWindow(GetSafeHwnd()))
        InvalidateRect(NULL, TRUE);
}

void CSarnel::SetUnderlineMode(int nMode)
{
    if (nMode == m_nUnderlineMode)
        return;
    if (::IsWindow(GetSafeHwnd()))
    {
        // Hover mode starts from the plain font as well; OnMouseMove switches to the underlined
        // one.
        SetFont(nMode == UNDERLINE_ALWAYS ? &m_fontUnderlined : &m_fontPlain, TRUE);
        InvalidateRect(NULL, TRUE);
    }
    m_nUnderlineMode = nMode;
}

void CSarnel::FitWindowToText()
{
    if (!::IsWindow(GetSafeHwnd()) || !m_bFitToText)
        return;

    CRect rcWindow;
    CRect rcClient;
    GetWindowRect(&rcWindow);
    GetClientRect(&rcClient);
    ClientToScreen(&rcClient);
    CWnd* pParent = GetParent();
    // SetWindowPos places a child in its parent's client coordinates, so the screen rectangles are
    // converted first.
    if (pParent != NULL)
    {
        pParent->ScreenToClient(&rcWindow);
        pParent->ScreenToClient(&rcClient);
    }

    // Measured in the underlined font, the widest the text gets. Before attachment has
    // made the fonts, the select fails and the DC's default font measures.
    CString strText;
    GetWindowText(strText);
    CDC* pDC = GetDC();
    CFont* pOldFont = pDC->SelectObject(&m_fontUnderlined);
    CSize sizeText = pDC->GetTextExtent(strText);
    if (pOldFont != NULL)
        pDC->SelectObject(pOldFont);
    ReleaseDC(pDC);

    // The difference between window and client keeps any border.
    int cxNeeded = sizeText.cx + rcWindow.Width() - rcClient.Width();
    int cyNeeded = sizeText.cy + rcWindow.Height() - rcClient.Height();

    DWORD dwStyle = GetStyle();
    // The style decides which edge stays put. Centred text shrinks or grows equally on both sides:
    // from 124 to 84, each side moves in by (124 - 84) / 2 = 20. Right-aligned text keeps its
    // right edge, and other text its left.
    if (dwStyle & SS_CENTERIMAGE)
        rcWindow.InflateRect(0, -((rcWindow.Height() - cyNeeded) / 2));
    else
        rcWindow.bottom = rcWindow.top + cyNeeded;

    if (dwStyle & SS_CENTER)
        rcWindow.InflateRect(-((rcWindow.Width() - cxNeeded) / 2), 0);
    else if (dwStyle & SS_RIGHT)
        rcWindow.left = rcWindow.right - cxNeeded;
    else
        rcWindow.right = rcWindow.left + cxNeeded;

    SetWindowPos(NULL, rcWindow.left, rcWindow.top, rcWindow.Width(), rcWindow.Height(), SWP_NOZORDER);
}

void CSarnel::LoadLinkCursor()
{
    if (m_hHandCursor != NULL)
        return;
    m_hHandCursor = ::LoadCursorA(NULL, MAKEINTRESOURCEA(32649));   // IDC_HAND
    if (m_hHandCursor != NULL)
        return;

    // Systems before the hand cursor carry one in the help viewer.
    char szPath[MAX_PATH];
    UINT nLength = ::GetWindowsDirectoryA(szPath, MAX_PATH);
    // The sizeof counts the terminator, 14 bytes in all, so a directory of up to 246 characters
    // fits. A longer one is refused, as is the required size the call returns when the buffer is
    // too small.
    if (nLength == 0 || nLength + sizeof("\\winhlp32.exe") > sizeof(szPath))
        return;
    lstrcatA(szPath, "\\winhlp32.exe");
    HMODULE hModule = ::LoadLibraryA(szPath);
    if (hModule != NULL)
    {
        HCURSOR hCursor = ::LoadCursorA(hModule, MAKEINTRESOURCEA(kWinHelpHandCursor));
        // A private copy: the module's own cursor goes with the module.
        if (hCursor != NULL)
            m_hHandCursor = (HCURSOR)::CopyIcon((HICON)hCursor);
        ::FreeLibrary(hModule);
    }
}

void CSarnel::PreSubclassWindow()
{
    // Only a static with SS_NOTIFY reports clicks.
    ::SetWindowLongA(m_hWnd, GWL_STYLE, GetStyle() | SS_NOTIFY);

    // A static with only a text uses it as its URL; one with only a URL shows that URL.
    if (m_strLinkURL.IsEmpty())
        GetWindowText(m_strLinkURL);
    CString strText;
    GetWindowText(strText);
    if (strText.IsEmpty())
        SetLinkText(m_strLinkURL);

    LOGFONT lf;
    GetReportedLogFont(this, &lf);
    m_fontPlain.CreateFontIndirect(&lf);
    // Only the underline differs, so switching fonts on hover keeps the same face and size.
    lf.lfUnderline = TRUE;
    m_fontUnderlined.CreateFontIndirect(&lf);

    // SetLinkText above may have fitted the window already, but before the fonts existed. The
    // tooltip's rectangle is taken after this fit.
    FitWindowToText();
    LoadLinkCursor();
    SetUnderlineMode(UNDERLINE_HOVER);

    if (m_bShowTip)
    {
        CRect rect;
        GetClientRect(&rect);
        m_wndTip.Create(this, 0);
        m_wndTip.AddTool(this, m_strLinkURL, &rect, kToolId);
    }
    CStatic::PreSubclassWindow();
}

BOOL CSarnel::DestroyWindow()
{
    // The timer belongs to the window, so it is stopped while the handle is still valid.
    KillTimer(m_nHoverTimerId);
    return CWnd::DestroyWindow();
}

// Mouse messages go to the control, not to the tooltip window, which learns of them through this
// relay.
BOOL CSarnel::PreTranslateMessage(MSG* pMsg)
{
    // Sent even without a tooltip window: a message to no window is simply dropped.
    ::SendMessageA(m_wndTip.m_hWnd, TTM_RELAYEVENT, 0, (LPARAM)pMsg);
    return CWnd::PreTranslateMessage(pMsg);
}

HBRUSH CSarnel::CtlColor(CDC* pDC, UINT nCtlColor)
{
    // Hovering wins over visited, so a visited link also turns to the hover colour under the
    // mouse.
    if (m_bHovering)
        pDC->SetTextColor(m_crHoverText);
    else if (m_bLinkVisited)
        pDC->SetTextColor(m_crVisitedText);
    else
        pDC->SetTextColor(m_crNormalText);
    pDC->SetBkMode(TRANSPARENT);
    if (m_brBack.GetSafeHandle() != NULL)
    {
        pDC->SetBkColor(m_crBack);
        return (HBRUSH)m_brBack.GetSafeHandle();
    }
    // The null brush leaves the erased background as it is; being a real handle, it also keeps MFC
    // from asking the parent for a brush.
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
}

BOOL CSarnel::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (m_hHandCursor == NULL)
        return FALSE;
    ::SetCursor(m_hHandCursor);
    return TRUE;
}

void CSarnel::OnMouseMove(UINT nFlags, CPoint point)
{
    // Later moves inside the control skip this, so the font, repaint and timer are set up once per
    // hovering.
    if (!m_bHovering)
    {
        m_bHovering = TRUE;
        if (m_nUnderlineMode == UNDERLINE_HOVER)
            SetFont(&m_fontUnderlined, TRUE);
        InvalidateRect(NULL, TRUE);
        // There is no leave notification to rely on: a poll ends the hovering.
        SetTimer(m_nHoverTimerId, kHoverPollMs, NULL);
    }
    Default();
}

void CSarnel::OnTimer(UINT_PTR nIDEvent)
{
    DWORD dwPos = ::GetMessagePos();
    // The halves are signed: on a monitor left of the primary one, x = -100 arrives as 65436, and
    // the cast to short restores it.
    CPoint point((short)LOWORD(dwPos), (short)HIWORD(dwPos));
    ScreenToClient(&point);
    CRect rect;
    GetClientRect(&rect);
    if (!rect.PtInRect(point))
    {
        m_bHovering = FALSE;
        KillTimer(m_nHoverTimerId);
        if (m_nUnderlineMode != UNDERLINE_ALWAYS)
            SetFont(&m_fontPlain, TRUE);
        rect.bottom += kLeaveRepaintOverhang;
        InvalidateRect(&rect, TRUE);
    }
    Default();
}

BOOL CSarnel::OnEraseBkgnd(CDC* pDC)
{
    CRect rect;
    GetClientRect(&rect);
    pDC->FillSolidRect(&rect, m_crBack == BACKGROUND_NONE ? ::GetSysColor(COLOR_BTNFACE) : m_crBack);
    // TRUE reports the background as erased, so no default erase follows.
    return TRUE;
}
