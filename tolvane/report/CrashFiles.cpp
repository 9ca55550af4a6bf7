#include "CrashFiles.h"

#include "CrashFolder.h"

BOOL GetCrashFiles(CrashFiles* pFiles)
{
    ZeroMemory(pFiles, sizeof(*pFiles));
    if (GetCrashSubfolder(pFiles->szFolder, MAX_PATH)
        && GetCrashFilePath(pFiles->szReport, MAX_PATH, kReportFileName)
        && GetCrashFilePath(pFiles->szDump, MAX_PATH, kDumpFileName))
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
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}
