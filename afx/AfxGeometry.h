// CPoint, CSize and CRect: the platform's POINT, SIZE and RECT with the arithmetic that
// window and painting code needs.
#pragma once

#include "AfxDefs.h"

class CSize : public tagSIZE
{
public:
    CSize() { cx = 0; cy = 0; }
    CSize(SIZE initSize) { cx = initSize.cx; cy = initSize.cy; }
};

class CPoint : public tagPOINT
{
public:
    CPoint() { x = 0; y = 0; }
    CPoint(int initX, int initY) { x = initX; y = initY; }
    // From the packed coordinates of a mouse message or GetMessagePos: signed 16-bit halves.
    explicit CPoint(LPARAM dwPoint) { x = (short)LOWORD(dwPoint); y = (short)HIWORD(dwPoint); }
};

class CRect : public tagRECT
{
public:
    CRect() { left = top = right = bottom = 0; }

    // Attributes
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    BOOL PtInRect(POINT point) const { return ::PtInRect(this, point); }

    // Operations
    void InflateRect(int x, int y) { ::InflateRect(this, x, y); }
};
