// The font a control copies at attachment: the one its window reports, else the stock
// GUI font, else the stock variable-width font.
#pragma once

#include "afxwin.h"

// Reads that font's LOGFONT into *pLogFont. A font that cannot be read leaves it
// zero-filled, which describes the system's default face.
void GetReportedLogFont(CWnd* pWnd, LOGFONT* pLogFont);
