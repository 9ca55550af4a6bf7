// CSarnel: a static text control that acts as a hyperlink. The static draws its own
// text; the control supplies the colours (blue, red while hovered, purple once
// visited), the underlined or plain font, a hand cursor and a tooltip with the URL,
// and fits its window to its text. A click opens the URL (LinkActivation.cpp).
#pragma once

#include "afxwin.h"
#include "afxcmn.h"

// The message a clicked link sends its parent (wParam: the control's id, lParam: 0).
// Registered during static initialisation; every process that registers the same
// name gets the same id.
extern UINT WM_SARNEL_CLICKED;

class CSarnel : public CStatic
{
public:
    CSarnel();
    virtual ~CSarnel();

    // When the text is underlined.
    enum
    {
        UNDERLINE_HOVER = -1,   // only while the mouse is over the control
        UNDERLINE_NEVER = 0,
        UNDERLINE_ALWAYS = 1
    };
    // The background colour that stands for none: the button face colour is painted.
    static constexpr COLORREF BACKGROUND_NONE = 0xFFFFFFFF;

    // Operations
    // Stores the URL; with a window, refits it and shows the URL in the tooltip.
    void SetLinkURL(CString strURL);
    // Replaces the shown text (wiping the old one first) and refits the window.
    void SetLinkText(LPCTSTR lpszText);
    void MarkVisited(BOOL bVisited);
    void SetUnderlineMode(int nMode);
    // Resizes and moves the window to its text measured in the underlined font.
    void FitWindowToText();
    // The system's hand cursor, or the one of winhlp32.exe where the system has none.
    void LoadLinkCursor();

    // Opens the URL with the shell, or failing that with the registered ".htm" open
    // command. Results above 32 mean the URL was handed over.
    static int OpenUrl(LPCTSTR lpszUrl, int nShowCmd, BOOL bNewWindow);
    // Reads the default value of hKeyRoot\lpszSubKey into lpszValue (260 bytes, which
    // may be the lpszSubKey buffer itself).
    static LONG QueryRegistryDefault(HKEY hKeyRoot, LPCTSTR lpszSubKey, LPTSTR lpszValue);

    // Overridables
    virtual BOOL DestroyWindow() override;
    virtual BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    virtual void PreSubclassWindow() override;

    void SendClickToParent();

    COLORREF m_crNormalText;
    COLORREF m_crVisitedText;
    COLORREF m_crHoverText;
    COLORREF m_crBack;          // BACKGROUND_NONE unless a background colour was chosen
    CBrush m_brBack;            // owned; never given a handle, kept for a chosen background
    BOOL m_bHovering;
    BOOL m_bLinkVisited;
    int m_nUnderlineMode;
    BOOL m_bFitToText;
    CString m_strLinkURL;
    CFont m_fontUnderlined;     // owned; the window's font with lfUnderline set
    CFont m_fontPlain;          // owned; a copy of the window's font
    HCURSOR m_hHandCursor;      // released with DestroyCursor by the destructor
    CToolTipCtrl m_wndTip;      // child tooltip window, tool id 1
    UINT m_nHoverTimerId;
    BOOL m_bOpenOnClick;
    BOOL m_bSendClickMsg;
    BOOL m_bShowTip;
    BOOL m_bOpenInNewWindow;

    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    // STN_CLICKED, reflected from the parent.
    afx_msg void OnLinkClicked();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
