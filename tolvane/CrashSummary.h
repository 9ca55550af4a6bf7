// Everything the reporter's window shows, gathered once at start: the name it was
// given, where the crash files are, what the report's header says and whether the
// dump is there.
#pragma once

#include <windows.h>

#include "CrashFiles.h"
#include "ReportHeader.h"

struct CrashSummary {
    BOOL bHasProgramName;
    char szProgramName[MAX_PATH];  // for display only
    BOOL bPathsKnown;              // FALSE when the temporary folder is too deep
    CrashFiles files;
    ReportState report;
    ReportHeader header;
    DumpState dump;
};

// Reads the command line, the crash folder and the report; writes nothing.
void GatherCrashSummary(LPCSTR pszCommandLine, CrashSummary* pSummary);
