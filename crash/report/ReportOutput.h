// Report output: every piece of ErrorLog.txt goes through ReportPrintf into one
// process-wide text buffer, written out to the open report file in chunks of about 7 KB
// and once more by ReportFlush.
#pragma once

#include <windows.h>

// Formats one piece (wvsprintfA conventions, at most 1023 characters) into the report
// buffer, first writing the buffer out when it holds more than 7168 characters.
// Returns the number of characters the piece added.
int ReportPrintf(HANDLE hReportFile, LPCSTR pszFormat, ...);

// Writes what the buffer still holds; nothing when it is empty.
void ReportFlush(HANDLE hReportFile);
