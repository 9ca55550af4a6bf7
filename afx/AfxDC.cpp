/*
 * Ties DC handles to objects through the calling thread's handle map and forwards drawing calls to
 * the platform. Attach and Detach keep m_hDC and the map in step, and neither creates nor releases
 * a DC. The paint DC adds the BeginPaint and EndPaint pair around that.
 */
#include "AfxDC.h"

#include "AfxHandleMap.h"
#include "AfxWnd.h"

typedef CHandleMap<CDC, HDC, &CDC::m_hDC> CDCMap;

static CDCMap& DCMap()
{
    return CDCMap::ForThread();
}

CDC::CDC()
    : m_hDC(NULL)
{
}

CDC::~CDC()
{
    // Removes the map entry, so that FromHandle cannot return this object after its death.
    Detach();
}

HDC CDC::GetSafeHdc() const
{
    return this == NULL ? NULL : m_hDC;
}

CDC* CDC::FromHandle(HDC hDC)
{
    return DCMap().FromHandle(hDC);
}

void CDC::DeleteTempMap()
{
    DCMap().DeleteTemp();
}

BOOL CDC::Attach(HDC hDC)
{
    return DCMap().Attach(this, hDC);
}

HDC CDC::Detach()
{
    return DCMap().Detach(this);
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    if (pObject == NULL || pObject->m_hObject == NULL)
        return NULL;
    // The previous object comes back through the map: the attached one if there is one, otherwise
    // a temporary that must not be kept past idle time.
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject->m_hObject));
}

CFont* CDC::SelectObject(CFont* pFont)
{
    return (CFont*)SelectObject((CGdiObject*)pFont);
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return (CBrush*)SelectObject((CGdiObject*)pBrush);
}

COLORREF CDC::SetTextColor(COLORREF crColor)
{
    return ::SetTextColor(m_hDC, crColor);
}

COLORREF CDC::SetBkColor(COLORREF crColor)
{
    return ::SetBkColor(m_hDC, crColor);
}

int CDC::SetBkMode(int nBkMode)
{
    return ::SetBkMode(m_hDC, nBkMode);
}

int CDC::SaveDC()
{
    return ::SaveDC(m_hDC);
}

BOOL CDC::RestoreDC(int nSavedDC)
{
    return ::RestoreDC(m_hDC, nSavedDC);
}

int CDC::DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat)
{
    return ::DrawTextA(m_hDC, lpszString, nCount, lpRect, nFormat);
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    return ::DrawIcon(m_hDC, x, y, hIcon);
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush)
{
    ::FillRect(m_hDC, lpRect, (HBRUSH)pBrush->GetSafeHandle());
}

// ETO_OPAQUE with no text paints the rectangle in the background colour, which is why that colour
// is set first.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    ::SetBkColor(m_hDC, clr);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, lpRect, NULL, 0, NULL);
}

CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const
{
    SIZE size = { 0, 0 };
    ::GetTextExtentPoint32A(m_hDC, lpszString, nCount, &size);
    return size;
}

CSize CDC::GetTextExtent(const CString& str) const
{
    return GetTextExtent(str, str.GetLength());
}

CPaintDC::CPaintDC(CWnd* pWnd)
    : m_hWnd(pWnd->m_hWnd)
{
    // If BeginPaint fails it gives NULL, Attach refuses it and m_hDC stays NULL.
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    Detach();
}
