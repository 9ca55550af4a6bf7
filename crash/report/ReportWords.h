// Addresses and machine words in the report, at the machine's width: eight hex digits on
// x86, sixteen on x64. Formatted here, since wvsprintfA has no 64-bit conversion.
#pragma once

#include <windows.h>

const int kWordDigits = 2 * static_cast<int>(sizeof(ULONG_PTR));
// The longest text, sixteen digits, with its terminator.
const int kWordTextSize = 17;

// nValue's lowest nDigits hex digits (at most 16), lower case, zero-padded, terminated.
void FormatHexDigits(ULONGLONG nValue, int nDigits, LPSTR pszText);

// An address or word at the machine's width.
inline void FormatWord(ULONG_PTR nValue, LPSTR pszText)
{
    FormatHexDigits(nValue, kWordDigits, pszText);
}
