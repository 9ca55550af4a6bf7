#include "ProgramArgument.h"

namespace {

BOOL IsBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

// The length of pszPrefix when the text starts with it (in any case) and a blank or
// the end follows; 0 otherwise.
int MatchWord(LPCSTR pszText, LPCSTR pszPrefix, int nPrefix)
{
    if (nPrefix <= 0 || lstrlenA(pszText) < nPrefix)
        return 0;
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, pszText, nPrefix, pszPrefix, nPrefix) != CSTR_EQUAL)
        return 0;
    return (pszText[nPrefix] == '\0' || IsBlank(pszText[nPrefix])) ? nPrefix : 0;
}

LPCSTR SkipOwnPath(LPCSTR pszCommandLine, LPCSTR pszOwnPath)
{
    if (*pszCommandLine == '"') {
        LPCSTR p = pszCommandLine + 1;
        while (*p != '\0' && *p != '"')
            ++p;
        return *p == '"' ? p + 1 : p;
    }
    int nOwn = pszOwnPath ? lstrlenA(pszOwnPath) : 0;
    int nSkip = MatchWord(pszCommandLine, pszOwnPath, nOwn);
    if (nSkip == 0 && nOwn > 4 && lstrcmpiA(pszOwnPath + nOwn - 4, ".exe") == 0)
        nSkip = MatchWord(pszCommandLine, pszOwnPath, nOwn - 4);
    if (nSkip > 0)
        return pszCommandLine + nSkip;
    LPCSTR p = pszCommandLine;
    while (*p != '\0' && !IsBlank(*p))
        ++p;
    return p;
}

}  // namespace

BOOL ParseProgramArgument(LPCSTR pszCommandLine, LPCSTR pszOwnPath, LPSTR pszName, int nSize)
{
    if (nSize <= 0)
        return FALSE;
    pszName[0] = '\0';
    if (pszCommandLine == NULL)
        return FALSE;

    const char* pszStart = SkipOwnPath(pszCommandLine, pszOwnPath);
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
