// Device contexts: CDC wraps a DC handle that it does not create; CPaintDC opens and
// closes the paint DC of a window's WM_PAINT.
#pragma once

#include "AfxGdi.h"
#include "AfxGeometry.h"
#include "AfxString.h"

class CWnd;

class CDC : public CObject
{
public:
    CDC();
    // Detaches and leaves the DC alone: who obtained it releases it.
    ~CDC() override;

    // Attributes
    HDC m_hDC;   // not owned
    HDC GetSafeHdc() const;
    static CDC* FromHandle(HDC hDC);
    static void DeleteTempMap();

    BOOL Attach(HDC hDC);
    HDC Detach();

    // Selection: each returns the object that was selected before (a temporary), NULL on failure.
    CFont* SelectObject(CFont* pFont);
    CBrush* SelectObject(CBrush* pBrush);
    CGdiObject* SelectObject(CGdiObject* pObject);

    // Drawing attributes
    COLORREF SetTextColor(COLORREF crColor);
    COLORREF SetBkColor(COLORREF crColor);
    int SetBkMode(int nBkMode);
    int SaveDC();
    BOOL RestoreDC(int nSavedDC);

    // Drawing
    int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    BOOL DrawIcon(int x, int y, HICON hIcon);
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    // Fills with a colour; leaves the DC's background colour set to it.
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const;
};

class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* pWnd);   // BeginPaint
    ~CPaintDC() override;            // EndPaint

    PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd;
};
