#include "CollectorAddress.h"

namespace {

BOOL IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

BOOL IsHexDigit(char ch)
{
    return IsDigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

BOOL IsNameChar(char ch)
{
    return IsDigit(ch) || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '-' || ch == '.';
}

// The length of the scheme with its "://" when the text starts with it, in any case.
int MatchScheme(LPCSTR pszUrl, LPCSTR pszScheme)
{
    int nLength = lstrlenA(pszScheme);
    if (lstrlenA(pszUrl) < nLength)
        return 0;
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, pszUrl, nLength, pszScheme, nLength) != CSTR_EQUAL)
        return 0;
    return nLength;
}

// Exactly four decimal parts of one to three digits, each at most 255, the first 127:
// every reading of such a text (octal ones included) stays inside 127.0.0.0/8.
BOOL IsLoopbackIPv4(LPCSTR pszHost)
{
    int nParts = 0;
    for (LPCSTR p = pszHost;; ++p) {
        int nDigits = 0;
        int nValue = 0;
        for (; IsDigit(*p) && nDigits < 4; ++p, ++nDigits)
            nValue = nValue * 10 + (*p - '0');
        if (nDigits == 0 || nDigits > 3 || nValue > 255)
            return FALSE;
        if (nParts == 0 && (nDigits != 3 || nValue != 127))
            return FALSE;
        ++nParts;
        if (*p == '\0')
            return nParts == 4;
        if (*p != '.' || nParts == 4)
            return FALSE;
    }
}

BOOL IsLoopbackHost(LPCSTR pszHost)
{
    return lstrcmpiA(pszHost, "localhost") == 0 || lstrcmpA(pszHost, "[::1]") == 0 || IsLoopbackIPv4(pszHost);
}

// Reads the host at p into the address; returns where it ends, or NULL when it is no host.
LPCSTR ReadHost(LPCSTR p, LPCSTR pszEnd, CollectorAddress* pAddress)
{
    LPCSTR pszStart = p;
    if (*p == '[') {
        for (++p; p < pszEnd && (IsHexDigit(*p) || *p == ':' || *p == '.'); ++p) {
        }
        if (p == pszStart + 1 || p >= pszEnd || *p != ']')
            return NULL;
        ++p;
    } else {
        for (; p < pszEnd && IsNameChar(*p); ++p) {
        }
        if (p == pszStart)
            return NULL;
    }
    int nLength = static_cast<int>(p - pszStart);
    if (nLength >= kCollectorHostSize)
        return NULL;
    lstrcpynA(pAddress->szHost, pszStart, nLength + 1);
    return p;
}

BOOL ReadPort(LPCSTR p, LPCSTR pszEnd, WORD* pnPort)
{
    if (p == pszEnd || pszEnd - p > 5)
        return FALSE;
    int nValue = 0;
    for (; p < pszEnd; ++p) {
        if (!IsDigit(*p))
            return FALSE;
        nValue = nValue * 10 + (*p - '0');
    }
    if (nValue < 1 || nValue > 65535)
        return FALSE;
    *pnPort = static_cast<WORD>(nValue);
    return TRUE;
}

BOOL ParseAddress(LPCSTR pszUrl, CollectorAddress* pAddress)
{
    for (LPCSTR p = pszUrl; *p != '\0'; ++p) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if (ch <= 0x20 || ch >= 0x7F || ch == '\\')
            return FALSE;
    }
    int nScheme = MatchScheme(pszUrl, "https://");
    pAddress->bSecure = nScheme > 0;
    if (nScheme == 0)
        nScheme = MatchScheme(pszUrl, "http://");
    if (nScheme == 0)
        return FALSE;

    LPCSTR pszAuthority = pszUrl + nScheme;
    LPCSTR pszAuthorityEnd = pszAuthority;
    while (*pszAuthorityEnd != '\0' && *pszAuthorityEnd != '/' && *pszAuthorityEnd != '?'
           && *pszAuthorityEnd != '#')
        ++pszAuthorityEnd;
    LPCSTR p = ReadHost(pszAuthority, pszAuthorityEnd, pAddress);
    if (p == NULL)
        return FALSE;
    pAddress->nPort = pAddress->bSecure ? 443 : 80;
    if (p < pszAuthorityEnd) {
        // Anything else here ("@", a second colon) is not an address we send to.
        if (*p != ':' || !ReadPort(p + 1, pszAuthorityEnd, &pAddress->nPort))
            return FALSE;
    }
    if (!pAddress->bSecure && !IsLoopbackHost(pAddress->szHost))
        return FALSE;

    // The fragment never goes to a server.
    LPCSTR pszPathEnd = pszAuthorityEnd;
    while (*pszPathEnd != '\0' && *pszPathEnd != '#')
        ++pszPathEnd;
    int nPath = static_cast<int>(pszPathEnd - pszAuthorityEnd);
    int nLead = (*pszAuthorityEnd == '/') ? 0 : 1;
    if (nLead + nPath >= kCollectorUrlSize)
        return FALSE;
    pAddress->szPath[0] = '/';
    lstrcpynA(pAddress->szPath + nLead, pszAuthorityEnd, nPath + 1);
    return TRUE;
}

}  // namespace

BOOL ParseCollectorAddress(LPCSTR pszUrl, CollectorAddress* pAddress)
{
    ZeroMemory(pAddress, sizeof(*pAddress));
    if (pszUrl != NULL && ParseAddress(pszUrl, pAddress))
        return TRUE;
    ZeroMemory(pAddress, sizeof(*pAddress));
    return FALSE;
}
