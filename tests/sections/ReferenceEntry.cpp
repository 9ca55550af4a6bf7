#include "ReferenceEntry.h"

#include "FileVersionReader.h"
#include "ModuleList.h"
#include "ReportCapture.h"
#include "ReportOutput.h"
#include "SehGuard.h"
#include "SystemSection.h"

#include <cstdio>

namespace {

DWORD ReadDword(const BYTE* pAddress)
{
    return *reinterpret_cast<const DWORD*>(pAddress);
}

// Both results are set before the open, so a file that cannot be opened yields size 0 and an empty
// time. The caller supplies the time buffer, here 100 bytes.
void ReadFileFacts(LPCSTR pszPath, DWORD* pdwSize, LPSTR pszTime)
{
    *pdwSize = 0;
    pszTime[0] = '\0';
    HANDLE hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    *pdwSize = GetFileSize(hFile, NULL);
    FILETIME ftWrite;
    if (GetFileTime(hFile, NULL, NULL, &ftWrite))
        FormatFileTime(ftWrite, pszTime);
    CloseHandle(hFile);
}

// One text buffer serves three strings in turn, so each must be printed before the next copy
// overwrites it.
void WriteVersionLines(HANDLE hReportFile, LPCSTR pszPath)
{
    char szText[200];
    WORD wParts[4];
    CFileVersionReader reader(pszPath);
    reader.CopyCompanyName(szText, sizeof(szText) - 1);
    ReportPrintf(hReportFile, "   Company:    %s\r\n", szText);
    reader.CopyProductName(szText, sizeof(szText) - 1);
    ReportPrintf(hReportFile, "   Product:    %s\r\n", szText);
    reader.CopyFileDescription(szText, sizeof(szText) - 1);
    ReportPrintf(hReportFile, "   FileDesc:   %s\r\n", szText);
    reader.CopyFileVersion(wParts);
    ReportPrintf(hReportFile, "   FileVer:    %d.%d.%d.%d\r\n", wParts[0], wParts[1], wParts[2], wParts[3]);
    reader.CopyProductVersion(wParts);
    ReportPrintf(hReportFile, "   ProdVer:    %d.%d.%d.%d\r\n", wParts[0], wParts[1], wParts[2], wParts[3]);
    reader.FreeVersionData();
}

BOOL WriteEntryLines(HANDLE hReportFile, const BYTE* pImage, int nModule)
{
    char szPath[520];
    ZeroMemory(szPath, sizeof(szPath));
    if (GetModuleFileNameA(reinterpret_cast<HMODULE>(const_cast<BYTE*>(pImage)), szPath, sizeof(szPath) - 2) == 0)
        return FALSE;
    if (*reinterpret_cast<const WORD*>(pImage) != IMAGE_DOS_SIGNATURE)
        return FALSE;
    const BYTE* pNtHeaders = pImage + ReadDword(pImage + 0x3C);
    if (ReadDword(pNtHeaders) != IMAGE_NT_SIGNATURE)
        return FALSE;

    DWORD dwFileSize = 0;
    char szTime[100];
    ZeroMemory(szTime, sizeof(szTime));
    ReadFileFacts(szPath, &dwFileSize, szTime);

    ReportPrintf(hReportFile, "Module %d\r\n", nModule);
    ReportPrintf(hReportFile, "%s\r\n", szPath);
    // PE32 keeps the base as a DWORD at 0x34, PE32+ as a 64-bit word at 0x30.
    ULONG_PTR nImageBase = sizeof(ULONG_PTR) == 8 ? *reinterpret_cast<const ULONG_PTR*>(pNtHeaders + 0x30)
                                                  : ReadDword(pNtHeaders + 0x34);
    char szImageBase[24];
    snprintf(szImageBase, sizeof(szImageBase), "%0*llx", static_cast<int>(2 * sizeof(ULONG_PTR)),
             static_cast<unsigned long long>(nImageBase));
    ReportPrintf(hReportFile, "Image Base: 0x%s  Image Size: 0x%08x\r\n", szImageBase, ReadDword(pNtHeaders + 0x50));
    // Not the first writer's: an image away from its header's base says where it is.
    if (reinterpret_cast<ULONG_PTR>(pImage) != nImageBase) {
        char szLoadedAt[24];
        snprintf(szLoadedAt, sizeof(szLoadedAt), "%0*llx", static_cast<int>(2 * sizeof(ULONG_PTR)),
                 static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(pImage)));
        ReportPrintf(hReportFile, "Loaded At:  0x%s\r\n", szLoadedAt);
    }
    ReportPrintf(hReportFile, "Checksum:   0x%08x  Time Stamp: 0x%08x\r\n", ReadDword(pNtHeaders + 0x58),
                 ReadDword(pNtHeaders + 8));
    WriteModuleFileLine(hReportFile, dwFileSize, szTime);
    ReportPrintf(hReportFile, "Version Information:\r\n");
    WriteVersionLines(hReportFile, szPath);
    ReportPrintf(hReportFile, "\r\n");
    return TRUE;
}

}  // namespace

std::string ReferenceModuleEntry(void* pImageBase, int nModule)
{
    return CaptureReport([&](HANDLE hFile) {
        // The writer's FALSE is dropped here: a refusal shows only as missing text.
        SehTryExcept([&] { WriteEntryLines(hFile, static_cast<const BYTE*>(pImageBase), nModule); }, SehAcceptAll,
                     [] {});
    });
}
