#include "ReportHeader.h"

namespace {

// Finds the line that starts at nStart of the text: its length without the line end,
// and where the next line starts. FALSE when no line end follows within the text or
// the line is too long to be a header line.
BOOL FindLine(const char* pText, int nLength, int nStart, int* pnLineLength, int* pnNext)
{
    for (int i = nStart; i < nLength && i - nStart < kHeaderLineSize; ++i) {
        if (pText[i] != '\n')
            continue;
        int nEnd = (i > nStart && pText[i - 1] == '\r') ? i - 1 : i;
        *pnLineLength = nEnd - nStart;
        *pnNext = i + 1;
        return TRUE;
    }
    return FALSE;
}

void CopyShownLine(const char* pLine, int nLength, char* pszOut)
{
    for (int i = 0; i < nLength; ++i) {
        unsigned char ch = static_cast<unsigned char>(pLine[i]);
        pszOut[i] = (ch < 0x20 || ch == 0x7F) ? '?' : static_cast<char>(ch);
    }
    pszOut[nLength] = '\0';
}

BOOL StartsWith(const char* pszText, const char* pszStart)
{
    for (; *pszStart != '\0'; ++pszText, ++pszStart) {
        if (*pszText != *pszStart)
            return FALSE;
    }
    return TRUE;
}

BOOL Contains(const char* pszText, const char* pszPart)
{
    for (; *pszText != '\0'; ++pszText) {
        if (StartsWith(pszText, pszPart))
            return TRUE;
    }
    return FALSE;
}

}  // namespace

ReportState ReadReportHeader(LPCSTR pszReportPath, ReportHeader* pHeader)
{
    ZeroMemory(pHeader, sizeof(*pHeader));

    HANDLE hFile = CreateFileA(pszReportPath, GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE) {
        DWORD dwError = GetLastError();
        return (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
                   ? kReportMissing
                   : kReportUnreadable;
    }
    char text[kHeaderReadSize];
    DWORD dwRead = 0;
    BOOL bRead = ReadFile(hFile, text, sizeof(text), &dwRead, NULL);
    CloseHandle(hFile);
    if (!bRead)
        return kReportUnreadable;
    if (dwRead == 0)
        return kReportEmpty;

    int nLength = static_cast<int>(dwRead);
    int nLineLength = 0;
    int nNext = 0;
    if (FindLine(text, nLength, 0, &nLineLength, &nNext)) {
        CopyShownLine(text, nLineLength, pHeader->szCauseLine);
        if (!Contains(pHeader->szCauseLine, " caused "))
            pHeader->szCauseLine[0] = '\0';
        int nSecond = nNext;
        if (FindLine(text, nLength, nSecond, &nLineLength, &nNext)) {
            CopyShownLine(text + nSecond, nLineLength, pHeader->szModuleLine);
            if (!StartsWith(pHeader->szModuleLine, "in module "))
                pHeader->szModuleLine[0] = '\0';
        }
    }
    if (pHeader->szCauseLine[0] == '\0' || pHeader->szModuleLine[0] == '\0')
        return kReportGarbled;

    // The fifth line: after the empty line and the handler line.
    int nLine = nNext;
    int nSkipped = 0;
    while (nSkipped < 2 && FindLine(text, nLength, nLine, &nLineLength, &nNext)) {
        nLine = nNext;
        ++nSkipped;
    }
    if (nSkipped == 2 && FindLine(text, nLength, nLine, &nLineLength, &nNext)) {
        CopyShownLine(text + nLine, nLineLength, pHeader->szExceptionLine);
        if (!StartsWith(pHeader->szExceptionLine, "Uncaught C++ exception of type "))
            pHeader->szExceptionLine[0] = '\0';
    }
    return kReportRead;
}
