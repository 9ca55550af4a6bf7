#include "CrashSummary.h"

#include "ProgramArgument.h"

void GatherCrashSummary(LPCSTR pszCommandLine, CrashSummary* pSummary)
{
    ZeroMemory(pSummary, sizeof(*pSummary));
    char szOwnPath[MAX_PATH] = {};
    GetModuleFileNameA(NULL, szOwnPath, MAX_PATH - 2);
    pSummary->bHasProgramName =
        ParseProgramArgument(pszCommandLine, szOwnPath, pSummary->szProgramName, MAX_PATH);
    pSummary->bPathsKnown = GetCrashFiles(&pSummary->files);
    if (!pSummary->bPathsKnown) {
        pSummary->report = kReportMissing;
        pSummary->dump = kDumpMissing;
        return;
    }
    pSummary->report = ReadReportHeader(pSummary->files.szReport, &pSummary->header);
    pSummary->dump = GetDumpState(pSummary->files.szDump);
}
