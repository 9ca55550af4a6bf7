#include "CollectorReply.h"

#include <string.h>

namespace {

// The member names in the order they are preferred.
const char* const kIdNames[] = {"_rxid", "crash_id", "id"};
const int kIdNameCount = sizeof(kIdNames) / sizeof(kIdNames[0]);
// Deeper nesting than any reply has is not followed: the reply is given up on.
const int kDeepestNesting = 32;

void CopyShown(const char* pText, int nLength, LPSTR pszCrashId)
{
    int nShown = nLength < kCrashIdLength ? nLength : kCrashIdLength;
    for (int i = 0; i < nShown; ++i) {
        unsigned char ch = static_cast<unsigned char>(pText[i]);
        pszCrashId[i] = (ch < 0x20 || ch == 0x7F) ? '?' : static_cast<char>(ch);
    }
    pszCrashId[nShown] = '\0';
}

BOOL IsBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// A cursor over the reply; every read is checked against its end.
struct Scanner {
    const char* p;
    const char* pEnd;
};

void SkipBlanks(Scanner* pScan)
{
    while (pScan->p < pScan->pEnd && IsBlank(*pScan->p))
        ++pScan->p;
}

// Reads a JSON string at the cursor (on its opening quote) into the buffer, escapes
// undone (\uXXXX as '?'), cut to nSize - 1 chars. FALSE when it is cut off or no string.
BOOL ReadString(Scanner* pScan, LPSTR pszOut, int nSize)
{
    if (pScan->p >= pScan->pEnd || *pScan->p != '"')
        return FALSE;
    int nLength = 0;
    for (++pScan->p; pScan->p < pScan->pEnd; ++pScan->p) {
        char ch = *pScan->p;
        if (ch == '"') {
            ++pScan->p;
            pszOut[nLength] = '\0';
            return TRUE;
        }
        if (ch == '\\') {
            if (++pScan->p >= pScan->pEnd)
                return FALSE;
            switch (*pScan->p) {
            case 'n': ch = '\n'; break;
            case 't': ch = '\t'; break;
            case 'r': ch = '\r'; break;
            case 'b': ch = '\b'; break;
            case 'f': ch = '\f'; break;
            case 'u':
                if (pScan->pEnd - pScan->p < 5)
                    return FALSE;
                pScan->p += 4;
                ch = '?';
                break;
            default: ch = *pScan->p; break;  // \" \\ \/
            }
        }
        if (nLength < nSize - 1)
            pszOut[nLength++] = ch;
    }
    return FALSE;
}

BOOL IsNumberChar(char ch)
{
    return (ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == '.' || ch == 'e' || ch == 'E';
}

// Skips any value at the cursor; FALSE when it is cut off or malformed.
BOOL SkipValue(Scanner* pScan)
{
    char szIgnored[2];
    SkipBlanks(pScan);
    if (pScan->p >= pScan->pEnd)
        return FALSE;
    if (*pScan->p == '"')
        return ReadString(pScan, szIgnored, sizeof(szIgnored));
    if (*pScan->p != '{' && *pScan->p != '[') {
        const char* pStart = pScan->p;
        while (pScan->p < pScan->pEnd && !IsBlank(*pScan->p) && *pScan->p != ',' && *pScan->p != '}'
               && *pScan->p != ']')
            ++pScan->p;
        return pScan->p > pStart && pScan->p < pScan->pEnd;
    }
    // A nested object or array: brackets counted, strings skipped whole.
    int nDepth = 0;
    while (pScan->p < pScan->pEnd) {
        char ch = *pScan->p;
        if (ch == '"') {
            if (!ReadString(pScan, szIgnored, sizeof(szIgnored)))
                return FALSE;
            continue;
        }
        ++pScan->p;
        if (ch == '{' || ch == '[') {
            if (++nDepth > kDeepestNesting)
                return FALSE;
        } else if (ch == '}' || ch == ']') {
            if (--nDepth == 0)
                return TRUE;
        }
    }
    return FALSE;
}

// A string or number value into the buffer; FALSE for any other value (skipped), or when
// it is cut off.
BOOL ReadIdValue(Scanner* pScan, LPSTR pszOut, int nSize, BOOL* pbTaken)
{
    SkipBlanks(pScan);
    *pbTaken = FALSE;
    if (pScan->p < pScan->pEnd && *pScan->p == '"') {
        *pbTaken = ReadString(pScan, pszOut, nSize);
        return *pbTaken;
    }
    const char* pStart = pScan->p;
    while (pScan->p < pScan->pEnd && IsNumberChar(*pScan->p))
        ++pScan->p;
    if (pScan->p > pStart && pScan->p < pScan->pEnd) {
        int nLength = static_cast<int>(pScan->p - pStart);
        lstrcpynA(pszOut, pStart, (nLength < nSize ? nLength : nSize - 1) + 1);
        *pbTaken = TRUE;
        return TRUE;
    }
    pScan->p = pStart;
    return SkipValue(pScan);
}

// The object's members at the top level; the preferred id found before the object ended
// or broke off. An id member whose value is cut off gives nothing.
void TakeJsonId(Scanner* pScan, LPSTR pszCrashId)
{
    char found[kIdNameCount][kCrashIdLength + 1] = {};
    BOOL bFound[kIdNameCount] = {};
    ++pScan->p;  // the '{'
    for (;;) {
        SkipBlanks(pScan);
        char szName[16];
        if (!ReadString(pScan, szName, sizeof(szName)))
            break;
        SkipBlanks(pScan);
        if (pScan->p >= pScan->pEnd || *pScan->p != ':')
            break;
        ++pScan->p;
        int nWanted = -1;
        for (int i = 0; i < kIdNameCount; ++i) {
            if (strcmp(szName, kIdNames[i]) == 0)
                nWanted = i;
        }
        char szValue[kCrashIdLength + 1];
        BOOL bTaken = FALSE;
        if (!ReadIdValue(pScan, szValue, sizeof(szValue), &bTaken))
            break;
        if (nWanted >= 0 && bTaken && !bFound[nWanted]) {
            lstrcpynA(found[nWanted], szValue, sizeof(found[nWanted]));
            bFound[nWanted] = TRUE;
        }
        SkipBlanks(pScan);
        if (pScan->p >= pScan->pEnd || *pScan->p != ',')
            break;
        ++pScan->p;
    }
    for (int i = 0; i < kIdNameCount; ++i) {
        if (bFound[i]) {
            CopyShown(found[i], lstrlenA(found[i]), pszCrashId);
            return;
        }
    }
}

}  // namespace

void TakeCrashId(const char* pReply, int nLength, LPSTR pszCrashId)
{
    pszCrashId[0] = '\0';
    if (nLength > kReplyReadSize)
        nLength = kReplyReadSize;
    if (pReply == NULL || nLength <= 0)
        return;
    Scanner scan = {pReply, pReply + nLength};
    SkipBlanks(&scan);
    if (scan.p < scan.pEnd && *scan.p == '{') {
        TakeJsonId(&scan, pszCrashId);
        return;
    }
    int nLine = 0;
    while (nLine < nLength && pReply[nLine] != '\n')
        ++nLine;
    if (nLine > 0 && nLine < nLength && pReply[nLine - 1] == '\r')
        --nLine;
    CopyShown(pReply, nLine, pszCrashId);
}
