// Everything the reporter's window shows, gathered once at start: the name it was
// given, where the crash files are, what the report's header says, whether the dump is
// there, the earlier crashes that were not sent, and where the files may be sent.
#pragma once

#include <windows.h>

#include "CollectorSettings.h"
#include "CrashFiles.h"
#include "CrashStore.h"
#include "ReportHeader.h"
#include "ReportProduct.h"
#include "UploadForm.h"

struct CrashSummary {
    BOOL bHasProgramName;
    char szProgramName[MAX_PATH];  // for display only
    BOOL bPathsKnown;              // FALSE when the temporary folder is too deep
    CrashFiles files;              // the report and dump paths name the stored copies when bStored
    // The shared files are another program's crash, and this one's was not kept: nothing
    // of them is shown as this crash's or sent.
    BOOL bOthersCrash;
    ReportState report;
    BOOL bReportCut;  // the report lacks its end marker
    ReportHeader header;
    DumpState dump;
    CollectorSettings collector;
    BOOL bBothFilesThere;  // ErrorLog.txt and Crash.dmp, whatever they hold
    ULONGLONG nReportSize;
    ULONGLONG nDumpSize;
    ReportProduct product;  // what the form says of the program

    BOOL bStored;        // the crash is in the store (copied now, or before)
    StoredCrash current;
    int nEarlier;        // earlier crashes that were not sent nor refused, oldest first
    StoredCrash earlier[kMaxStoredCrashes];

    BOOL bIniPath;
    char szIniPath[MAX_PATH];
    char szEmail[kEmailSize];  // remembered from the last send
};

// Reads the command line, the crash folder, the report and Tolvane.ini, and puts the
// crash into the store (the only thing it writes).
void GatherCrashSummary(LPCSTR pszCommandLine, CrashSummary* pSummary);
