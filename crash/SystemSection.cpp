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

DWORD BytesToMegabytes(DWORD dwBytes)
{
    const DWORD kMegabyte = 1048576;
    // Dividing first keeps 4294967295 bytes from wrapping: it gives 4096.
    return dwBytes / kMegabyte + (dwBytes % kMegabyte != 0 ? 1 : 0);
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

    MEMORYSTATUS memory;
    ZeroMemory(&memory, sizeof(memory));
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatus(&memory);
    ReportPrintf(hReportFile, "%d%% memory in use.\r\n", memory.dwMemoryLoad);
    ReportPrintf(hReportFile, "%d MBytes physical memory.\r\n", BytesToMegabytes(memory.dwTotalPhys));
    ReportPrintf(hReportFile, "%d MBytes physical memory free.\r\n", BytesToMegabytes(memory.dwAvailPhys));
    ReportPrintf(hReportFile, "%d MBytes paging file.\r\n", BytesToMegabytes(memory.dwTotalPageFile));
    ReportPrintf(hReportFile, "%d MBytes paging file free.\r\n", BytesToMegabytes(memory.dwAvailPageFile));
    ReportPrintf(hReportFile, "%d MBytes user address space.\r\n", BytesToMegabytes(memory.dwTotalVirtual));
    ReportPrintf(hReportFile, "%d MBytes user address space free.\r\n",
                 BytesToMegabytes(memory.dwAvailVirtual));
}
