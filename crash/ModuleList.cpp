#include "ModuleList.h"

#include "FileVersionReader.h"
#include "ReportOutput.h"
#include "SehGuard.h"
#include "SystemSection.h"

namespace {

// Header fields, read from the image in memory, by their offsets from the NT headers.
const DWORD kTimeDateStampOffset = 8;
const DWORD kImageBaseOffset = 0x34;
const DWORD kSizeOfImageOffset = 0x50;
const DWORD kCheckSumOffset = 0x58;

DWORD ReadDword(const BYTE* pAddress)
{
    return *reinterpret_cast<const DWORD*>(pAddress);
}

// Size and time of the image's file; size 0 and no time when it can't be opened.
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
    ReportPrintf(hReportFile, "Image Base: 0x%08x  Image Size: 0x%08x\r\n",
                 ReadDword(pNtHeaders + kImageBaseOffset), ReadDword(pNtHeaders + kSizeOfImageOffset));
    ReportPrintf(hReportFile, "Checksum:   0x%08x  Time Stamp: 0x%08x\r\n",
                 ReadDword(pNtHeaders + kCheckSumOffset), ReadDword(pNtHeaders + kTimeDateStampOffset));
    WriteModuleFileLine(hReportFile, dwFileSize, szTime);
    ReportPrintf(hReportFile, "Version Information:\r\n");
    WriteVersionLines(hReportFile, szPath);
    ReportPrintf(hReportFile, "\r\n");
    return TRUE;
}

}  // namespace

void WriteModuleFileLine(HANDLE hReportFile, DWORD dwFileSize, LPCSTR pszFileTime)
{
    ReportPrintf(hReportFile, "File Size:  %-10d  File Time:  %s\r\n", dwFileSize, pszFileTime);
}

BOOL WriteModuleEntry(HANDLE hReportFile, void* pImageBase, int nModule)
{
    BOOL bWritten = FALSE;
    // Images may vanish or hold broken headers: a fault ends the entry where it is, and
    // the walk goes on. A fault abandons the reader's block; the process is ending anyway.
    SehTryExcept([&] { bWritten = WriteEntryLines(hReportFile, static_cast<const BYTE*>(pImageBase), nModule); },
                 SehAcceptAll, [&] { bWritten = FALSE; });
    return bWritten;
}

void WriteModuleWalk(HANDLE hReportFile, DWORD dwPageSize)
{
    // Pages in 4 GiB, with no intermediate value above 32 bits; 0 for pages over 1 GiB.
    DWORD dwPageLimit = 4 * (0x40000000 / dwPageSize);
    DWORD dwLastBase = 0;
    int nModule = 1;
    for (DWORD dwPage = 0; dwPage < dwPageLimit;) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<void*>(static_cast<ULONG_PTR>(dwPage) * dwPageSize), &info,
                         sizeof(info)) == 0 ||
            info.RegionSize == 0) {
            dwPage += 0x10000 / dwPageSize;
            continue;
        }
        dwPage += info.RegionSize / dwPageSize;
        DWORD dwBase = reinterpret_cast<DWORD>(info.AllocationBase);
        if (info.State == MEM_COMMIT && dwBase > dwLastBase) {
            dwLastBase = dwBase;
            if (WriteModuleEntry(hReportFile, info.AllocationBase, nModule))
                ++nModule;
        }
    }
}

void WriteModuleList(HANDLE hReportFile)
{
    SYSTEM_INFO systemInfo;
    ZeroMemory(&systemInfo, sizeof(systemInfo));
    GetSystemInfo(&systemInfo);
    WriteModuleWalk(hReportFile, systemInfo.dwPageSize);
}
