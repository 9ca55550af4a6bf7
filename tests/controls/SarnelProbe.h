// CSarnel with its state readable and its fixed settings writable, for the tests.
#pragma once

#include "Sarnel.h"

#include <string>

// Reads the inherited state of a link directly, adds none of its own, and asks the tooltip's
// window for the text it holds. The handles it returns stay the control's: fonts and tooltip are
// gone once the link's window is destroyed.
class CSarnelProbe : public CSarnel
{
public:
    bool Hovering() const { return m_bHovering != FALSE; }
    bool Visited() const { return m_bLinkVisited != FALSE; }
    int UnderlineMode() const { return m_nUnderlineMode; }
    std::string Url() const { return static_cast<LPCTSTR>(m_strLinkURL); }
    HCURSOR HandCursor() const { return m_hHandCursor; }
    HWND TipWindow() const { return m_wndTip.m_hWnd; }
    HFONT PlainFont() const { return static_cast<HFONT>(m_fontPlain.GetSafeHandle()); }
    HFONT UnderlinedFont() const { return static_cast<HFONT>(m_fontUnderlined.GetSafeHandle()); }
    void SetOpenOnClick(BOOL bOpen) { m_bOpenOnClick = bOpen; }
    void SetSendClickMsg(BOOL bSend) { m_bSendClickMsg = bSend; }

    // The text tool 1 of the tooltip shows.
    std::string TipText() const
    {
        char szText[1024] = {};
        TOOLINFOA info = {};
        // This shorter structure size is also accepted by common controls that do not know the
        // later fields.
        info.cbSize = TTTOOLINFOA_V1_SIZE;
        info.hwnd = m_hWnd;
        // Window and id together pick the tool.
        info.uId = 1;
        info.lpszText = szText;
        ::SendMessageA(m_wndTip.m_hWnd, TTM_GETTEXTA, sizeof(szText), reinterpret_cast<LPARAM>(&info));
        return szText;
    }
};
