// Small helpers over NUL-terminated path texts in fixed buffers, for the crash writer and
// its readers: a backwards search, the file name of a path, and bounded appends.
#pragma once

#include <windows.h>

// The last occurrence of ch in the NUL-terminated text (the terminator included), or null.
char* FindLastChar(const char* pszText, char ch);

// The character after the path's last backslash, or the path itself when it has none.
char* GetFileNamePart(const char* pszPath);

// The same for a wide path.
const WCHAR* GetWideFileNamePart(const WCHAR* pszPath);

// Appends pszText to the NUL-terminated text in the buffer when the result fits into
// nSize chars with its terminator. Returns FALSE and leaves the buffer alone otherwise.
BOOL AppendText(LPSTR pszBuffer, int nSize, LPCSTR pszText);

// The same for wide texts (the NT paths).
BOOL AppendWide(LPWSTR pszBuffer, int nSize, LPCWSTR pszText);
