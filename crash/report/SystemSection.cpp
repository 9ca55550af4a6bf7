#include "SystemSection.h"

#include "ReportInputs.h"
#include "ReportOutput.h"

namespace {

// The DOS format's range in FILETIME ticks: 1 January 1980 00:00:00 up to, not
// including, 1 January 2108 00:00:00.
const ULONGLONG kDosFirstTicks = 119600064000000000ULL;
const ULONGLONG kDosEndTicks = 159992928000000000ULL;

}  // namespace

void FormatFileTime(FILETIME ftTime, LPSTR pszText)
{
    pszText[0] = '\0';
    FILETIME ftLocal;
    if (!FileTimeToLocalFileTime(&ftTime, &ftLocal))
        return;
    // Windows refuses times outside the DOS range here; Wine's FileTimeToDosDateTime
    // gives 1/1/1980 for earlier ones and wraps later ones, dates the file never had.
    ULONGLONG nTicks = (static_cast<ULONGLONG>(ftLocal.dwHighDateTime) << 32) | ftLocal.dwLowDateTime;
    if (nTicks < kDosFirstTicks || nTicks >= kDosEndTicks)
        return;
    WORD wDate = 0;
    WORD wTime = 0;
    if (!FileTimeToDosDateTime(&ftLocal, &wDate, &wTime))
        return;
    wsprintfA(pszText, "%d/%d/%d %02d:%02d:%02d",
              (wDate >> 5) & 0x0F, wDate & 0x1F, (wDate >> 9) + 1980,
              wTime >> 11, (wTime >> 5) & 0x3F, (wTime & 0x1F) * 2);
}

namespace {

// The 64-bit counts of GlobalMemoryStatusEx in MiB, rounded up.
DWORD MegabytesOf(DWORDLONG nBytes)
{
    const DWORDLONG kMegabyte = 1048576;
    // Dividing first keeps the largest counts from wrapping: 4294967295 bytes give 4096.
    return static_cast<DWORD>(nBytes / kMegabyte + (nBytes % kMegabyte != 0 ? 1 : 0));
}

}  // namespace

DWORD BytesToMegabytes(DWORD dwBytes)
{
    return MegabytesOf(dwBytes);
}

void WriteSystemSection(HANDLE hReportFile)
{
    char szTime[100];
    ZeroMemory(szTime, sizeof(szTime));
    FILETIME ftNow;
    GetSystemTimeAsFileTime(&ftNow);
    FormatFileTime(ftNow, szTime);
    ReportPrintf(hReportFile, "Error occurred at %s.\r\n", szTime);

    // Gathered before the fault: the calls that give these allocate or take locks.
    const ReportInputs* pInputs = GetReportInputs();
    ReportPrintf(hReportFile, "%s, run by %s.\r\n", pInputs->szExePathLine, pInputs->szUserName);
    ReportPrintf(hReportFile, "Operating system:  %s (%s).\r\n", pInputs->szWindowsName, pInputs->szWindowsVersion);

    SYSTEM_INFO systemInfo;
    ZeroMemory(&systemInfo, sizeof(systemInfo));
    GetSystemInfo(&systemInfo);
    ReportPrintf(hReportFile, "%d processor(s), type %d.\r\n", systemInfo.dwNumberOfProcessors,
                 systemInfo.dwProcessorType);

    // GlobalMemoryStatus caps its counts for a 32-bit program (at 2 GB), which made the
    // load and the figures contradict each other on larger machines; the extended record
    // holds 64-bit counts.
    MEMORYSTATUSEX memory;
    ZeroMemory(&memory, sizeof(memory));
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatusEx(&memory);
    ReportPrintf(hReportFile, "%d%% memory in use.\r\n", memory.dwMemoryLoad);
    ReportPrintf(hReportFile, "%d MBytes physical memory.\r\n", MegabytesOf(memory.ullTotalPhys));
    ReportPrintf(hReportFile, "%d MBytes physical memory free.\r\n", MegabytesOf(memory.ullAvailPhys));
    ReportPrintf(hReportFile, "%d MBytes paging file.\r\n", MegabytesOf(memory.ullTotalPageFile));
    ReportPrintf(hReportFile, "%d MBytes paging file free.\r\n", MegabytesOf(memory.ullAvailPageFile));
    ReportPrintf(hReportFile, "%d MBytes user address space.\r\n", MegabytesOf(memory.ullTotalVirtual));
    ReportPrintf(hReportFile, "%d MBytes user address space free.\r\n", MegabytesOf(memory.ullAvailVirtual));
}
