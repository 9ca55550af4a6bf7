// Where the crash writer put its files: the folder "Crash" below the crash folder, with
// ErrorLog.txt and Crash.dmp in it. The paths are built exactly as the writer builds
// them, from GetCrashFolder, so that the reporter looks where the report was written.
#pragma once

#include <windows.h>

struct CrashFiles {
    char szFolder[MAX_PATH];  // the crash folder and "Crash", no trailing backslash
    char szReport[MAX_PATH];
    char szDump[MAX_PATH];
};

// Fills the three paths. Returns FALSE, with all three empty, when the temporary
// folder is so deep that they do not fit (the writer then wrote no report either).
BOOL GetCrashFiles(CrashFiles* pFiles);

enum DumpState {
    kDumpPresent,
    kDumpMissing,
    kDumpEmpty,  // created, but the platform wrote nothing into it
};

DumpState GetDumpState(LPCSTR pszDumpPath);

// TRUE when the path names an existing folder.
BOOL FolderExists(LPCSTR pszPath);
