/*
 * Wraps GDI handles in objects that own them, with the calling thread's handle map recording which
 * object stands for which handle. Creation goes through Attach, and destruction through
 * DeleteObject.
 */
#include "AfxGdi.h"

#include "AfxHandleMap.h"

typedef CHandleMap<CGdiObject, HGDIOBJ, &CGdiObject::m_hObject> CGdiMap;

static CGdiMap& GdiMap()
{
    return CGdiMap::ForThread();
}

CGdiObject::CGdiObject()
    : m_hObject(NULL)
{
}

CGdiObject::~CGdiObject()
{
    // Temporaries reach this with a NULL handle, cleared by the map, so nothing is deleted for
    // them.
    DeleteObject();
}

HGDIOBJ CGdiObject::GetSafeHandle() const
{
    return this == NULL ? NULL : m_hObject;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject)
{
    return GdiMap().FromHandle(hObject);
}

void CGdiObject::DeleteTempMap()
{
    GdiMap().DeleteTemp();
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const
{
    if (m_hObject == NULL)
        return 0;
    return ::GetObjectA(m_hObject, nCount, lpObject);
}

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    return GdiMap().Attach(this, hObject);
}

HGDIOBJ CGdiObject::Detach()
{
    return GdiMap().Detach(this);
}

BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == NULL)
        return FALSE;
    // Detach runs first, so the map entry is gone before the system can reuse the handle value.
    return ::DeleteObject(Detach());
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont)
{
    return Attach(::CreateFontIndirectA(lpLogFont));
}

CBrush::CBrush(COLORREF crColor)
{
    CreateSolidBrush(crColor);
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    return Attach(::CreateSolidBrush(crColor));
}
