#include "ReportWords.h"

void FormatHexDigits(ULONGLONG nValue, int nDigits, LPSTR pszText)
{
    const char kDigits[] = "0123456789abcdef";
    if (nDigits > kWordTextSize - 1)
        nDigits = kWordTextSize - 1;
    for (int i = nDigits - 1; i >= 0; --i) {
        pszText[i] = kDigits[nValue & 0xF];
        nValue >>= 4;
    }
    pszText[nDigits] = '\0';
}
