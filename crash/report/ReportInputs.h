// What the crash report needs from the platform that the platform gives only through
// calls that allocate or take a process-wide lock (the executable's path, the user, the
// Windows release, the temporary folder, the reporter's command line, the store's name):
// gathered once when the handlers are installed, so that the report itself makes none of
// those calls. A program that reports without installing them gathers at its fault.
#pragma once

#include "KeptCrash.h"
#include "WindowsVersion.h"

#include <windows.h>

const int kInputPathSize = MAX_PATH;
// The platform's longest path and command line (CreateProcess takes 32767 chars with
// the zero): static buffers, so an executable on any path still starts the reporter.
const int kInputLongestSize = 32767;
// The system section's copy of the executable's path is given more room than the header's.
const int kInputLongPathSize = 520;
const int kInputUserSize = 200;
// "\??\UNC\" and a path of MAX_PATH characters.
const int kNtPathSize = MAX_PATH + 16;

struct ReportInputs {
    WCHAR wszExePath[kInputLongestSize];     // empty when the platform can't give it
    // The ANSI texts are the code page's spelling; a path it can't spell is given in its
    // short form where that one is spelt, so that the report's path still opens the file.
    char szExePath[kInputLongestSize];       // "Unknown" when the platform can't give it
    char szExeDir[kInputLongestSize];        // without the last backslash; "Unknown" likewise
    char szProgramName[kInputPathSize];      // the file name without its extension
    char szExePathLine[kInputLongPathSize];  // the system section's; "Unknown" likewise
    char szUserName[kInputUserSize];         // "Unknown" when it can't be had
    char szWindowsName[kWindowsNameSize];
    char szWindowsVersion[kWindowsVersionSize];
    char szStoreName[kProgramStoreNameSize];  // the program's store folder; empty without a path
    // NT paths ("\??\C:\..."), which NtCreateFile opens without converting anything on the
    // heap; empty when the crash folder's path does not fit.
    WCHAR wszCrashFolder[kNtPathSize];
    WCHAR wszCrashSubfolder[kNtPathSize];
    WCHAR wszReportPath[kNtPathSize];
    WCHAR wszDumpPath[kNtPathSize];
    // "<exe dir>\Tolvane.exe" and "<exe dir>\Tolvane "<exe file name>"", in Unicode so that
    // a folder of any name starts it; FALSE when the directory is unknown or either text
    // would not fit.
    BOOL bReporterKnown;
    WCHAR wszReporterApplication[kInputLongestSize];
    WCHAR wszReporterCommandLine[kInputLongestSize];
};

// The NT path of a DOS path: its full form behind "\??\" ("\??\UNC\" for a share), into
// kNtPathSize chars; empty when the path is empty or anything does not fit.
void MakeNtPath(LPCSTR pszDosPath, LPWSTR pszNtPath);

// Gathers them (again). Not for the crash path: it allocates and takes locks.
void GatherReportInputs();

// What was gathered; gathers first when nothing was.
const ReportInputs* GetReportInputs();

// Prepares the reporter's process (ReporterProcess.h) from what was gathered; FALSE when
// its path is unknown or nothing could be prepared. Not for the crash path: it allocates.
BOOL PrepareReporterFromInputs();
