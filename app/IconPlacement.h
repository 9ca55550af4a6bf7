// Where a minimised window draws its icon: centred in the client area, rounding up.
#pragma once

#include <windows.h>

// Signed division that truncates toward zero: a client area smaller than the icon
// gives 0 for a one-pixel shortfall, and negative offsets beyond that.
inline POINT MinimizedIconOrigin(int nClientWidth, int nClientHeight, int cxIcon, int cyIcon)
{
    POINT pt;
    pt.x = (nClientWidth - cxIcon + 1) / 2;
    pt.y = (nClientHeight - cyIcon + 1) / 2;
    return pt;
}
