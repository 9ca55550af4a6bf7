#include "ModuleList.h"

#include "ImageVersion.h"
#include "LoadedImages.h"
#include "NtFiles.h"
#include "ReportOutput.h"
#include "ReportWords.h"
#include "SehGuard.h"
#include "SystemSection.h"

#include <winternl.h>

namespace {

// Header fields, read from the image in memory, by their offsets from the NT headers.
const DWORD kTimeDateStampOffset = 8;
const DWORD kImageBaseOffset = 0x34;
const DWORD kImageBase64Offset = 0x30;  // a 64-bit image's, eight bytes
const DWORD kOptionalMagicOffset = 0x18;
const DWORD kSizeOfImageOffset = 0x50;
const DWORD kCheckSumOffset = 0x58;

DWORD ReadDword(const BYTE* pAddress)
{
    return *reinterpret_cast<const DWORD*>(pAddress);
}

// Where the image wanted to be loaded, as its header says.
ULONGLONG ReadImageBase(const BYTE* pNtHeaders)
{
    if (*reinterpret_cast<const WORD*>(pNtHeaders + kOptionalMagicOffset) == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return *reinterpret_cast<const ULONGLONG*>(pNtHeaders + kImageBase64Offset);
    return ReadDword(pNtHeaders + kImageBaseOffset);
}

// Paths longer than this were not opened by the ANSI file functions that entries were
// first written with (Wine's limit; Windows stops one char earlier).
const int kAnsiPathLimit = MAX_PATH;
// "\??\UNC\" and the longest path that is opened, with its terminator.
const int kNtPathSize = kAnsiPathLimit + 9;

// Size and time of the image's file; size 0 and no time when it can't be opened for
// reading (another holds it without sharing, it is gone). Opened by its NT path: a DOS
// path would be converted on the heap, and the heap may be what is broken or locked.
void ReadFileFacts(const void* pImage, DWORD* pdwSize, LPSTR pszTime)
{
    *pdwSize = 0;
    pszTime[0] = '\0';
    WCHAR szNtPath[kNtPathSize];
    if (!GetLoadedImageNtPath(pImage, szNtPath, kNtPathSize))
        return;
    HANDLE hFile = OpenFileForReadingNt(szNtPath);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    IO_STATUS_BLOCK status;
    FILE_STANDARD_INFORMATION standard;
    if (NT_SUCCESS(NtQueryInformationFile(hFile, &status, &standard, sizeof(standard), FileStandardInformation)))
        *pdwSize = standard.EndOfFile.LowPart;
    FILE_BASIC_INFORMATION basic;
    if (NT_SUCCESS(NtQueryInformationFile(hFile, &status, &basic, sizeof(basic), FileBasicInformation))) {
        FILETIME ftWrite;
        ftWrite.dwLowDateTime = basic.LastWriteTime.LowPart;
        ftWrite.dwHighDateTime = static_cast<DWORD>(basic.LastWriteTime.HighPart);
        FormatFileTime(ftWrite, pszTime);
    }
    CloseHandle(hFile);
}

void WriteVersionLines(HANDLE hReportFile, const ImageVersion& version)
{
    ReportPrintf(hReportFile, "   Company:    %s\r\n", version.szCompanyName);
    ReportPrintf(hReportFile, "   Product:    %s\r\n", version.szProductName);
    ReportPrintf(hReportFile, "   FileDesc:   %s\r\n", version.szFileDescription);
    const WORD* pFile = version.wFileVersion;
    ReportPrintf(hReportFile, "   FileVer:    %d.%d.%d.%d\r\n", pFile[0], pFile[1], pFile[2], pFile[3]);
    const WORD* pProduct = version.wProductVersion;
    ReportPrintf(hReportFile, "   ProdVer:    %d.%d.%d.%d\r\n", pProduct[0], pProduct[1], pProduct[2], pProduct[3]);
}

BOOL WriteEntryLines(HANDLE hReportFile, const BYTE* pImage, int nModule)
{
    // The path from the loader's list, cut at 518 chars as the entries have always shown it.
    char szPath[520];
    ZeroMemory(szPath, sizeof(szPath));
    if (CopyLoadedImagePath(pImage, szPath, sizeof(szPath) - 2) == 0)
        return FALSE;

    if (*reinterpret_cast<const WORD*>(pImage) != IMAGE_DOS_SIGNATURE)
        return FALSE;
    const BYTE* pNtHeaders = pImage + ReadDword(pImage + 0x3C);
    if (ReadDword(pNtHeaders) != IMAGE_NT_SIGNATURE)
        return FALSE;

    // The file and the version were looked up by this text: a path cut short, or one with
    // chars the code page lacks, named no file, and its entry shows none.
    BOOL bNamed = IsLoadedImageNamedBy(pImage, szPath);
    DWORD dwFileSize = 0;
    char szTime[100];
    ZeroMemory(szTime, sizeof(szTime));
    if (bNamed && lstrlenA(szPath) <= kAnsiPathLimit)
        ReadFileFacts(pImage, &dwFileSize, szTime);
    // From the image's mapping, where Wine's version functions read a loaded image's
    // resources too.
    ImageVersion version;
    ZeroMemory(&version, sizeof(version));
    if (bNamed)
        ReadImageVersion(pImage, &version);

    ReportPrintf(hReportFile, "Module %d\r\n", nModule);
    ReportPrintf(hReportFile, "%s\r\n", szPath);
    ULONGLONG nImageBase = ReadImageBase(pNtHeaders);
    char szImageBase[kWordTextSize];
    FormatHexDigits(nImageBase, kWordDigits, szImageBase);
    ReportPrintf(hReportFile, "Image Base: 0x%s  Image Size: 0x%08x\r\n", szImageBase,
                 ReadDword(pNtHeaders + kSizeOfImageOffset));
    // The header's base is where the image wanted to be; one the loader moved (another
    // image was there, or ASLR) says where it is, so that report addresses map to it.
    ULONG_PTR nLoadedAt = reinterpret_cast<ULONG_PTR>(pImage);
    if (nLoadedAt != nImageBase) {
        char szLoadedAt[kWordTextSize];
        FormatWord(nLoadedAt, szLoadedAt);
        ReportPrintf(hReportFile, "Loaded At:  0x%s\r\n", szLoadedAt);
    }
    ReportPrintf(hReportFile, "Checksum:   0x%08x  Time Stamp: 0x%08x\r\n",
                 ReadDword(pNtHeaders + kCheckSumOffset), ReadDword(pNtHeaders + kTimeDateStampOffset));
    WriteModuleFileLine(hReportFile, dwFileSize, szTime);
    ReportPrintf(hReportFile, "Version Information:\r\n");
    WriteVersionLines(hReportFile, version);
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
    // the walk goes on.
    SehTryExcept([&] { bWritten = WriteEntryLines(hReportFile, static_cast<const BYTE*>(pImageBase), nModule); },
                 SehAcceptAll, [&] { bWritten = FALSE; });
    return bWritten;
}

namespace {

// At least one: a page size above the region's must not stop the walk.
ULONGLONG PagesOf(ULONG_PTR nBytes, DWORD dwPageSize)
{
    ULONGLONG nPages = nBytes / dwPageSize;
    return nPages != 0 ? nPages : 1;
}

}  // namespace

void WriteModuleWalk(HANDLE hReportFile, DWORD dwPageSize)
{
#ifdef _WIN64
    // Pages in the 128 TiB of a 64-bit process's own addresses; as on x86, none for pages
    // over 1 GiB.
    ULONGLONG nPageLimit = dwPageSize > 0x40000000 ? 0 : 0x800000000000ULL / dwPageSize;
#else
    // Pages in 4 GiB, with no intermediate value above 32 bits; 0 for pages over 1 GiB.
    ULONGLONG nPageLimit = 4 * (0x40000000 / dwPageSize);
#endif
    ULONG_PTR nLastBase = 0;
    int nModule = 1;
    for (ULONGLONG nPage = 0; nPage < nPageLimit;) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<void*>(static_cast<ULONG_PTR>(nPage * dwPageSize)), &info, sizeof(info)) ==
                0 ||
            info.RegionSize == 0) {
            nPage += PagesOf(0x10000, dwPageSize);
            continue;
        }
        nPage += PagesOf(info.RegionSize, dwPageSize);
        ULONG_PTR nBase = reinterpret_cast<ULONG_PTR>(info.AllocationBase);
        if (info.State == MEM_COMMIT && nBase > nLastBase) {
            nLastBase = nBase;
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
