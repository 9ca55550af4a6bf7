#include "ReportedFont.h"

void GetReportedLogFont(CWnd* pWnd, LOGFONT* pLogFont)
{
    memset(pLogFont, 0, sizeof(LOGFONT));
    // A window that was never given a font (or no window at all) reports none.
    CFont* pReported = pWnd->GetSafeHwnd() != NULL ? pWnd->GetFont() : NULL;
    HGDIOBJ hFont = pReported != NULL ? pReported->GetSafeHandle() : NULL;
    if (hFont == NULL)
        hFont = ::GetStockObject(DEFAULT_GUI_FONT);
    if (hFont == NULL)
        hFont = ::GetStockObject(ANSI_VAR_FONT);
    if (hFont != NULL)
        CGdiObject::FromHandle(hFont)->GetObject(sizeof(LOGFONT), pLogFont);
}
