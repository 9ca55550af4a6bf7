// CToolTipCtrl: a tooltip window whose tools are rectangles of other windows.
#pragma once

#include "AfxWnd.h"

#include <commctrl.h>

class CToolTipCtrl : public CWnd
{
public:
    // Creates the tooltip window, owned by pParentWnd's window (WS_POPUP | dwStyle).
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);

    // Registers the tool nIDTool of pWnd (its whole window when nIDTool is 0) with the
    // text lpszText, shown over lpRectTool in pWnd's client coordinates.
    BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool = NULL, UINT_PTR nIDTool = 0);
    void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
};
