// Everything the reporter's window shows, gathered once at start: the name it was
// given, where the crash files are, what the report's header says, whether the dump is
// there, and where the files may be sent.
#pragma once

#include <windows.h>

#include "CollectorSettings.h"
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
    CollectorSettings collector;
    BOOL bBothFilesThere;  // ErrorLog.txt and Crash.dmp, whatever they hold
    ULONGLONG nReportSize;
    ULONGLONG nDumpSize;
};

// Reads the command line, the crash folder, the report and Tolvane.ini; writes nothing.
void GatherCrashSummary(LPCSTR pszCommandLine, CrashSummary* pSummary);
