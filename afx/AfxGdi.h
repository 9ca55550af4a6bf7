// GDI object wrappers: CGdiObject and the two kinds the program makes, CFont and CBrush.
// An object owns the GDI handle it created or was attached to and deletes it when it is
// destroyed; Detach hands the handle back to the caller. Temporary objects from FromHandle
// own nothing.
#pragma once

#include "AfxObject.h"

class CGdiObject : public CObject
{
public:
    CGdiObject();
    ~CGdiObject() override;   // deletes an attached handle

    // Attributes
    HGDIOBJ m_hObject;
    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const;
    // The object that stands for hObject: the attached one, or a temporary; NULL for NULL.
    static CGdiObject* FromHandle(HGDIOBJ hObject);
    static void DeleteTempMap();
    // GetObjectA into lpObject; bytes written, 0 on failure.
    int GetObject(int nCount, LPVOID lpObject) const;

    // Operations
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    // Deletes the handle now; FALSE when there is none.
    BOOL DeleteObject();
};

class CFont : public CGdiObject
{
public:
    operator HFONT() const { return (HFONT)m_hObject; }
    static CFont* FromHandle(HFONT hFont) { return (CFont*)CGdiObject::FromHandle(hFont); }

    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    int GetLogFont(LOGFONT* pLogFont) const { return GetObject(sizeof(LOGFONT), pLogFont); }
};

class CBrush : public CGdiObject
{
public:
    CBrush() = default;
    explicit CBrush(COLORREF crColor);   // a solid brush; no handle when creation fails

    operator HBRUSH() const { return (HBRUSH)m_hObject; }
    static CBrush* FromHandle(HBRUSH hBrush) { return (CBrush*)CGdiObject::FromHandle(hBrush); }

    BOOL CreateSolidBrush(COLORREF crColor);
};
