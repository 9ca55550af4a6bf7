#include "ReportEnd.h"

#include <stdio.h>
#include <string.h>

#include "CrashFolder.h"

BOOL IsReportCut(LPCSTR pszReportPath)
{
    char szMarker[64];
    snprintf(szMarker, sizeof(szMarker), kReportEndFormat, kCrashSubfolderName, kReportFileName);
    HANDLE hFile = CreateFileA(pszReportPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER size = {};
    char tail[96];
    DWORD dwRead = 0;
    BOOL bRead = GetFileSizeEx(hFile, &size) && size.QuadPart > 0;
    if (bRead) {
        LARGE_INTEGER at;
        at.QuadPart = size.QuadPart > static_cast<LONGLONG>(sizeof(tail)) ? size.QuadPart - sizeof(tail) : 0;
        bRead = SetFilePointerEx(hFile, at, NULL, FILE_BEGIN) && ReadFile(hFile, tail, sizeof(tail), &dwRead, NULL);
    }
    CloseHandle(hFile);
    if (!bRead)
        return FALSE;
    int nEnd = static_cast<int>(dwRead);
    while (nEnd > 0 && (tail[nEnd - 1] == '\r' || tail[nEnd - 1] == '\n'))
        --nEnd;
    int nMarker = lstrlenA(szMarker);
    return nEnd < nMarker || memcmp(tail + nEnd - nMarker, szMarker, nMarker) != 0;
}
