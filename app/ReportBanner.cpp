/*
 * ReportBannerText works by trial: each round ShortenPathInMiddle drops one more character and
 * FitsLines measures the whole sentence, until it fits or nothing more can go. Measuring uses the
 * font selected in pDC, so the caller must select the banner's font first.
 */
#include "ReportBanner.h"

#include <string.h>

#include "CrashFolder.h"

namespace {

const int kKeptStart = 3;   // "C:\"
const int kKeptNames = 3;   // "Pendrel\Crash\ErrorLog.txt"
const int kBannerLines = 2;

// TRUE when the text, wrapped as the banner wraps it, takes at most nLines lines of
// cxLine pixels.
BOOL FitsLines(CDC* pDC, const CString& strText, int cxLine, int nLines)
{
    CRect rcLine;
    rcLine.right = cxLine;
    pDC->DrawText("Ag", 2, &rcLine, DT_CALCRECT | DT_SINGLELINE);
    CRect rcText;
    rcText.right = cxLine;
    pDC->DrawText(strText, strText.GetLength(), &rcText, DT_CALCRECT | DT_WORDBREAK);
    // Word wrapping cannot split a long path without spaces; DT_CALCRECT then widens the rectangle
    // beyond cxLine, so the height alone would not show the overflow.
    return rcText.Height() <= nLines * rcLine.Height() && rcText.Width() <= cxLine;
}

}  // namespace

CString ReportBannerText(CDC* pDC, int cxLine)
{
    char szReport[MAX_PATH];
    if (!GetCrashFilePath(szReport, sizeof(szReport), kReportFileName))
        return CString("No crash report can be written: the temporary folder's path is too long.");
    CString strText;
    for (int nDrop = 0;; ++nDrop) {
        CString strPath = ShortenPathInMiddle(szReport, nDrop);
        if (strPath.IsEmpty())
            return strText;  // the shortest there is
        strText = "Information about the crash will be written to " + strPath;
        if (FitsLines(pDC, strText, cxLine, kBannerLines))
            return strText;
    }
}

CString ShortenPathInMiddle(LPCTSTR pszPath, int nDrop)
{
    int nLength = lstrlen(pszPath);
    if (nDrop == 0)
        return CString(pszPath);
    int nTail = nLength;
    for (int nNames = 0; nTail > kKeptStart && nNames < kKeptNames;) {
        --nTail;
        if (pszPath[nTail] == '\\')
            ++nNames;
    }
    int nDroppable = nTail - kKeptStart;
    if (nDrop > nDroppable || nLength >= MAX_PATH)
        return CString();
    char szShown[MAX_PATH + 3];
    // For "C:\Temp\Pendrel\Crash\ErrorLog.txt" nTail is 7 and nDroppable 4. With nDrop 2, nLeft is
    // 3 + 3 / 2 = 4, which gives "C:\T...p\Pendrel\Crash\ErrorLog.txt".
    int nLeft = kKeptStart + (nDroppable - nDrop + 1) / 2;
    memcpy(szShown, pszPath, nLeft);
    memcpy(szShown + nLeft, "...", 3);
    lstrcpy(szShown + nLeft + 3, pszPath + nLeft + nDrop);
    return CString(szShown);
}
