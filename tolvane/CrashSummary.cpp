#include "CrashSummary.h"

#include "ProgramArgument.h"

void GatherCrashSummary(LPCSTR pszArguments, CrashSummary* pSummary)
{
    ZeroMemory(pSummary, sizeof(*pSummary));
    pSummary->bHasProgramName =
        ParseProgramArgument(pszArguments, pSummary->szProgramName, MAX_PATH);
    pSummary->bPathsKnown = GetCrashFiles(&pSummary->files);
    if (!pSummary->bPathsKnown) {
        pSummary->report = kReportMissing;
        pSummary->dump = kDumpMissing;
        return;
    }
    pSummary->report = ReadReportHeader(pSummary->files.szReport, &pSummary->header);
    pSummary->dump = GetDumpState(pSummary->files.szDump);
}
