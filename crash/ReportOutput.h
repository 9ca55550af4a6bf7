// Report output and crash folder: every piece of ErrorLog.txt goes through ReportPrintf
// into one process-wide text buffer, written out to the open report file in chunks of
// about 7 KB and once more by ReportFlush. Also the string helpers that build the
// crash folder's paths.
#pragma once

#include <windows.h>

// Formats one piece (wvsprintfA conventions, at most 1023 characters) into the report
// buffer, first writing the buffer out when it holds more than 7168 characters.
// Returns the number of characters the piece added.
int ReportPrintf(HANDLE hReportFile, LPCSTR pszFormat, ...);

// Writes what the buffer still holds; nothing when it is empty.
void ReportFlush(HANDLE hReportFile);

// Fills the buffer with the temporary path, "Pendrel" and a backslash (a backslash,
// "Pendrel" and a backslash when the temporary path can't be had). Returns FALSE and
// leaves the buffer empty when that folder does not fit into nSize chars.
BOOL GetCrashFolder(LPSTR pszBuffer, int nSize);

// The last occurrence of ch in the NUL-terminated text (the terminator included), or null.
char* FindLastChar(const char* pszText, char ch);

// The character after the path's last backslash, or the path itself when it has none.
char* GetFileNamePart(const char* pszPath);

// Appends pszText to the NUL-terminated text in the buffer when the result fits into
// nSize chars with its terminator. Returns FALSE and leaves the buffer alone otherwise.
BOOL AppendText(LPSTR pszBuffer, int nSize, LPCSTR pszText);
