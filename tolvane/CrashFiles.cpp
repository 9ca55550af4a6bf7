#include "CrashFiles.h"

#include "ReportOutput.h"

BOOL GetCrashFiles(CrashFiles* pFiles)
{
    ZeroMemory(pFiles, sizeof(*pFiles));
    char szCrashFolder[MAX_PATH];
    if (!GetCrashFolder(szCrashFolder, MAX_PATH))
        return FALSE;

    lstrcpyA(pFiles->szFolder, szCrashFolder);
    lstrcpyA(pFiles->szReport, szCrashFolder);
    lstrcpyA(pFiles->szDump, szCrashFolder);
    if (AppendText(pFiles->szFolder, MAX_PATH, "Crash")
        && AppendText(pFiles->szReport, MAX_PATH, "Crash\\ErrorLog.txt")
        && AppendText(pFiles->szDump, MAX_PATH, "Crash\\Crash.dmp"))
        return TRUE;

    ZeroMemory(pFiles, sizeof(*pFiles));
    return FALSE;
}

DumpState GetDumpState(LPCSTR pszDumpPath)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(pszDumpPath, GetFileExInfoStandard, &data)
        || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return kDumpMissing;
    if (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0)
        return kDumpEmpty;
    return kDumpPresent;
}

BOOL FolderExists(LPCSTR pszPath)
{
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    // INVALID_FILE_ATTRIBUTES has the directory bit set too, so it must be ruled out first.
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}
