#include "CrashSummary.h"

#include "ProgramArgument.h"

namespace {

BOOL GetFileSizeAt(LPCSTR pszPath, ULONGLONG* pnSize)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(pszPath, GetFileExInfoStandard, &data)
        || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    *pnSize = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return TRUE;
}

}  // namespace

void GatherCrashSummary(LPCSTR pszCommandLine, CrashSummary* pSummary)
{
    ZeroMemory(pSummary, sizeof(*pSummary));
    char szOwnPath[MAX_PATH] = {};
    GetModuleFileNameA(NULL, szOwnPath, MAX_PATH - 2);
    pSummary->bHasProgramName =
        ParseProgramArgument(pszCommandLine, szOwnPath, pSummary->szProgramName, MAX_PATH);
    char szIniPath[MAX_PATH];
    if (GetCollectorIniPath(szIniPath, MAX_PATH))
        ReadCollectorSettings(szIniPath, &pSummary->collector);
    pSummary->bPathsKnown = GetCrashFiles(&pSummary->files);
    if (!pSummary->bPathsKnown) {
        pSummary->report = kReportMissing;
        pSummary->dump = kDumpMissing;
        return;
    }
    pSummary->report = ReadReportHeader(pSummary->files.szReport, &pSummary->header);
    pSummary->dump = GetDumpState(pSummary->files.szDump);
    pSummary->bBothFilesThere = GetFileSizeAt(pSummary->files.szReport, &pSummary->nReportSize)
                                && GetFileSizeAt(pSummary->files.szDump, &pSummary->nDumpSize);
}
