// The text of the main dialog's second banner: where the crash report will be written,
// the full path as the report writer makes it, shortened in its middle when the text
// would take more than the banner's two lines.
#pragma once

#include "afxwin.h"

// "Information about the crash will be written to " and the report's path, shortened so
// that the text, wrapped as the banner wraps it, takes at most two lines of cxLine
// pixels in the DC's font. When the temporary folder is too deep for the report's path,
// the writer writes nothing, and the text says so.
CString ReportBannerText(CDC* pDC, int cxLine);

// The path with nDrop characters from its middle replaced by "..." (none: the path as
// it is). The first three characters (the drive) and the last three names stay whole;
// empty when that leaves fewer than nDrop characters to drop.
CString ShortenPathInMiddle(LPCTSTR pszPath, int nDrop);
