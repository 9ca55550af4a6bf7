// Whether a report was written to its end: the writer closes ErrorLog.txt with the line
// "===== [end of Crash\ErrorLog.txt] =====". A report without it was cut short (the
// process ended while it was being written, e.g. a worker called ExitProcess): it is kept
// and sent as it is, and said to be cut wherever it is shown or sent.
#pragma once

#include <windows.h>

// TRUE when the file is there, holds something, and does not end with the end marker
// (line ends after it aside).
BOOL IsReportCut(LPCSTR pszReportPath);
