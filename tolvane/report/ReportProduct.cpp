#include "ReportProduct.h"

#include <string.h>

#include "PathText.h"

namespace {

// Longest report line looked at; the lines of interest (a path, a version) are far shorter.
const int kLineSize = 1024;

// Hands out the lines of a file one by one, reading it a piece at a time. A line longer
// than the caller's buffer comes cut, the rest of it skipped.
struct LineReader {
    HANDLE hFile;
    char piece[4096];
    DWORD dwFill;
    DWORD dwNext;
    BOOL bFailed;
};

// FALSE at the end of the file (or when reading failed). The line comes without its "\n"
// and without a "\r" before it.
BOOL ReadLine(LineReader* pReader, LPSTR pszLine, int nSize)
{
    int nLength = 0;
    BOOL bAny = FALSE;
    for (;;) {
        if (pReader->dwNext == pReader->dwFill) {
            if (!ReadFile(pReader->hFile, pReader->piece, sizeof(pReader->piece), &pReader->dwFill, NULL)) {
                pReader->bFailed = TRUE;
                pReader->dwFill = 0;
            }
            pReader->dwNext = 0;
            if (pReader->dwFill == 0)
                break;
        }
        char ch = pReader->piece[pReader->dwNext++];
        bAny = TRUE;
        if (ch == '\n')
            break;
        if (nLength < nSize - 1)
            pszLine[nLength++] = ch;
    }
    if (nLength > 0 && pszLine[nLength - 1] == '\r')
        --nLength;
    pszLine[nLength] = '\0';
    return bAny;
}

// The program name: what comes before the last " caused " (the phrase after it never
// holds one, a file name may). Any process of the user can write the report: a name that
// does not fit the buffer is no file name, and none is taken.
void TakeProgramName(LPCSTR pszFirstLine, LPSTR pszName, int nSize)
{
    LPCSTR pszCaused = NULL;
    for (LPCSTR p = pszFirstLine; (p = strstr(p, " caused ")) != NULL; ++p)
        pszCaused = p;
    pszName[0] = '\0';
    int nLength = pszCaused != NULL ? static_cast<int>(pszCaused - pszFirstLine) : 0;
    if (nLength > 0 && nLength < nSize)
        lstrcpynA(pszName, pszFirstLine, nLength + 1);
}

// TRUE when the path's file name without its extension is the program name.
BOOL IsProgramImage(LPCSTR pszPath, LPCSTR pszName)
{
    char szStem[kLineSize];
    lstrcpynA(szStem, GetFileNamePart(pszPath), sizeof(szStem));
    char* pszDot = FindLastChar(szStem, '.');
    if (pszDot != NULL)
        *pszDot = '\0';
    return lstrcmpiA(szStem, pszName) == 0;
}

BOOL IsModuleLine(LPCSTR pszLine)
{
    const char szPrefix[] = "Module ";
    const int nPrefix = sizeof(szPrefix) - 1;
    if (strncmp(pszLine, szPrefix, nPrefix) != 0 || pszLine[nPrefix] == '\0')
        return FALSE;
    for (LPCSTR p = pszLine + nPrefix; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return FALSE;
    }
    return TRUE;
}

// Walks the module list for the entry of the program's image and takes its product version.
void FindProductVersion(LineReader* pReader, LPCSTR pszName, LPSTR pszVersion)
{
    const char szVersionPrefix[] = "   ProdVer:    ";
    const int nVersionPrefix = sizeof(szVersionPrefix) - 1;
    char szLine[kLineSize];
    BOOL bInProgramEntry = FALSE;
    while (ReadLine(pReader, szLine, sizeof(szLine))) {
        if (IsModuleLine(szLine)) {
            bInProgramEntry = ReadLine(pReader, szLine, sizeof(szLine)) && IsProgramImage(szLine, pszName);
        } else if (szLine[0] == '\0') {
            bInProgramEntry = FALSE;  // an empty line ends an entry
        } else if (bInProgramEntry && strncmp(szLine, szVersionPrefix, nVersionPrefix) == 0) {
            lstrcpynA(pszVersion, szLine + nVersionPrefix, kProductTextSize);
            return;
        }
    }
}

}  // namespace

BOOL ReadReportProduct(LPCSTR pszReportPath, ReportProduct* pProduct)
{
    ZeroMemory(pProduct, sizeof(*pProduct));
    LineReader reader;
    ZeroMemory(&reader, sizeof(reader));
    reader.hFile = CreateFileA(pszReportPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (reader.hFile == INVALID_HANDLE_VALUE)
        return FALSE;

    char szFirstLine[kLineSize];
    if (ReadLine(&reader, szFirstLine, sizeof(szFirstLine)))
        TakeProgramName(szFirstLine, pProduct->szName, kProductTextSize);
    if (pProduct->szName[0] != '\0')
        FindProductVersion(&reader, pProduct->szName, pProduct->szVersion);
    CloseHandle(reader.hFile);
    if (reader.bFailed)
        ZeroMemory(pProduct, sizeof(*pProduct));
    return !reader.bFailed;
}
