#include "Venlow.h"

#include "ReportedFont.h"

BEGIN_MESSAGE_MAP(CVenlow, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CVenlow::CVenlow()
    : m_crForeground(::GetSysColor(COLOR_BTNTEXT)),
      m_crFill(::GetSysColor(COLOR_BTNFACE)),
      m_pFillBrush(new CBrush(m_crFill)),
      m_bBoldFace(FALSE),
      m_nLeftMargin(0),
      m_nTopMargin(0),
      m_hLabelIcon(NULL)
{
}

CVenlow::~CVenlow()
{
    if (m_fontLabel.GetSafeHandle() != NULL)
        m_fontLabel.DeleteObject();
    if (m_pFillBrush != NULL)
    {
        m_pFillBrush->DeleteObject();
        delete m_pFillBrush;
        m_pFillBrush = NULL;
    }
}

void CVenlow::Redraw(BOOL bRedraw)
{
    if (bRedraw)
        RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CVenlow::SetForegroundColor(COLORREF crText, BOOL bRedraw)
{
    m_crForeground = crText;
    Redraw(bRedraw);
}

void CVenlow::SetFillColor(COLORREF crFill, BOOL bRedraw)
{
    m_crFill = crFill;
    if (m_pFillBrush != NULL)
    {
        m_pFillBrush->DeleteObject();
        delete m_pFillBrush;
    }
    m_pFillBrush = new CBrush(m_crFill);
    Redraw(bRedraw);
}

void CVenlow::SetBoldFace(BOOL bBold, BOOL bRedraw)
{
    m_bBoldFace = bBold;
    // The dialog's font, not m_fontLabel. A window that reports none (a static that was
    // never given a font) gets the stock font that attachment would have taken.
    LOGFONT lf;
    GetReportedLogFont(this, &lf);
    SetLogFont(&lf, bRedraw);
}

void CVenlow::SetLogFont(const LOGFONT* pLogFont, BOOL bRedraw)
{
    if (pLogFont == NULL)
        return;
    if (m_fontLabel.GetSafeHandle() != NULL)
        m_fontLabel.DeleteObject();
    LOGFONT lf = *pLogFont;
    // The bold flag decides the weight, so that it survives a later change of font.
    lf.lfWeight = m_bBoldFace ? FW_BOLD : FW_NORMAL;
    m_fontLabel.CreateFontIndirect(&lf);
    Redraw(bRedraw);
}

void CVenlow::PreSubclassWindow()
{
    // The base class is left out on purpose: the control keeps its own copy of the font.
    LOGFONT lf;
    GetReportedLogFont(this, &lf);
    m_fontLabel.CreateFontIndirect(&lf);
}

void CVenlow::OnPaint()
{
    CPaintDC dc(this);
    dc.SaveDC();
    dc.SetTextColor(m_crForeground);
    dc.SetBkColor(m_crFill);
    dc.SetBkMode(OPAQUE);
    dc.SelectObject(m_pFillBrush);

    CRect rect;
    GetClientRect(&rect);
    if (m_hLabelIcon != NULL)
    {
        // Centred, margins ignored; an icon larger than the control overhangs it.
        int cx = ::GetSystemMetrics(SM_CXICON);
        int cy = ::GetSystemMetrics(SM_CYICON);
        dc.DrawIcon(rect.left + (rect.Width() - cx) / 2, rect.top + (rect.Height() - cy) / 2, m_hLabelIcon);
    }
    else
    {
        dc.SelectObject(&m_fontLabel);
        CString strText;
        GetWindowText(strText);

        DWORD dwStyle = GetStyle();
        UINT nFormat = DT_LEFT;
        if (dwStyle & SS_CENTER)
            nFormat = DT_CENTER;
        else if (dwStyle & SS_RIGHT)
            nFormat = DT_RIGHT;
        nFormat |= (dwStyle & SS_CENTERIMAGE) ? (DT_VCENTER | DT_SINGLELINE) : DT_WORDBREAK;

        // No right margin: only the left and top edges move.
        rect.left += m_nLeftMargin;
        rect.top += m_nTopMargin;
        dc.DrawText(strText, strText.GetLength(), &rect, nFormat);
    }
    dc.RestoreDC(-1);
}

BOOL CVenlow::OnEraseBkgnd(CDC* pDC)
{
    CRect rect;
    GetClientRect(&rect);
    pDC->FillRect(&rect, m_pFillBrush);
    return TRUE;
}
