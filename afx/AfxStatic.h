// CStatic: a static control.
#pragma once

#include "AfxWnd.h"

class CStatic : public CWnd
{
public:
    // Creates a child static control and subclasses it into this object.
    BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xffff);
};
