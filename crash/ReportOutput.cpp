#include "ReportOutput.h"

namespace {

const int kReportBufferSize = 8192;
// Formatting never starts beyond this offset, so a 1024-byte piece always fits.
const int kFlushThreshold = 7168;
// wvsprintfA stores at most 1024 bytes, the terminator included.
const int kMaxPieceLength = 1023;

// No heap here: the heap may be what is broken.
char g_szReportBuffer[kReportBufferSize];
int g_nReportFill;

void WriteReportBuffer(HANDLE hReportFile)
{
    DWORD dwWritten = 0;
    WriteFile(hReportFile, g_szReportBuffer, lstrlenA(g_szReportBuffer), &dwWritten, NULL);
    g_nReportFill = 0;
}

}  // namespace

int ReportPrintf(HANDLE hReportFile, LPCSTR pszFormat, ...)
{
    if (g_nReportFill > kFlushThreshold)
        WriteReportBuffer(hReportFile);

    va_list args;
    va_start(args, pszFormat);
    int nAdded = wvsprintfA(g_szReportBuffer + g_nReportFill, pszFormat, args);
    va_end(args);

    // Wine answers 1024 for a piece cut to 1023 characters (its text is right and
    // terminated); counting the terminator would leave it inside the report's text.
    if (nAdded > kMaxPieceLength)
        nAdded = lstrlenA(g_szReportBuffer + g_nReportFill);

    g_nReportFill += nAdded;
    return nAdded;
}

void ReportFlush(HANDLE hReportFile)
{
    if (g_nReportFill <= 0)
        return;
    WriteReportBuffer(hReportFile);
}

BOOL AppendText(LPSTR pszBuffer, int nSize, LPCSTR pszText)
{
    int nLength = lstrlenA(pszBuffer);
    int nAdded = lstrlenA(pszText);
    if (nLength + nAdded + 1 > nSize)
        return FALSE;
    CopyMemory(pszBuffer + nLength, pszText, nAdded + 1);
    return TRUE;
}

BOOL GetCrashFolder(LPSTR pszBuffer, int nSize)
{
    ZeroMemory(pszBuffer, nSize);
    DWORD dwLength = GetTempPathA(nSize, pszBuffer);
    if (dwLength == 0) {
        pszBuffer[0] = '\\';
    } else if (dwLength >= static_cast<DWORD>(nSize)) {
        // The platform reports the size it would need and stores nothing: a crash
        // folder made without it would point somewhere else.
        ZeroMemory(pszBuffer, nSize);
        return FALSE;
    }
    if (!AppendText(pszBuffer, nSize, "Pendrel") || !AppendText(pszBuffer, nSize, "\\")) {
        ZeroMemory(pszBuffer, nSize);
        return FALSE;
    }
    return TRUE;
}

char* FindLastChar(const char* pszText, char ch)
{
    int nOffset = lstrlenA(pszText);
    for (; nOffset >= 0; --nOffset) {
        if (pszText[nOffset] == ch)
            return const_cast<char*>(pszText + nOffset);
    }
    return NULL;
}

char* GetFileNamePart(const char* pszPath)
{
    char* pszBackslash = FindLastChar(pszPath, '\\');
    return pszBackslash ? pszBackslash + 1 : const_cast<char*>(pszPath);
}
