#include "ProgramArgument.h"

namespace {

BOOL IsBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

}  // namespace

BOOL ParseProgramArgument(LPCSTR pszArguments, LPSTR pszName, int nSize)
{
    if (nSize <= 0)
        return FALSE;
    pszName[0] = '\0';
    if (pszArguments == NULL)
        return FALSE;

    const char* pszStart = pszArguments;
    while (IsBlank(*pszStart))
        ++pszStart;
    const char* pszEnd;
    if (*pszStart == '"') {
        ++pszStart;
        pszEnd = pszStart;
        while (*pszEnd != '\0' && *pszEnd != '"')
            ++pszEnd;
    } else {
        pszEnd = pszStart + lstrlenA(pszStart);
        while (pszEnd > pszStart && IsBlank(pszEnd[-1]))
            --pszEnd;
    }

    int nLength = 0;
    for (const char* p = pszStart; p < pszEnd && nLength < nSize - 1; ++p) {
        unsigned char ch = static_cast<unsigned char>(*p);
        pszName[nLength++] = (ch < 0x20 || ch == 0x7F) ? '?' : static_cast<char>(ch);
    }
    pszName[nLength] = '\0';
    return nLength > 0;
}
