#include "KeptCrash.h"

#include <winternl.h>

#include "CrashFolder.h"
#include "NtFiles.h"
#include "PathText.h"
#include "ReportInputs.h"

namespace {

// The store's paths are read back with MAX_PATH buffers: a crash folder deeper than that
// would be one no reporter can see.
const int kKeptPathSize = kNtPathSize + 96;

// This crash's folder in the store, as an NT path; empty until it was made. No heap here:
// the heap may be what is broken.
WCHAR s_wszKeptFolder[kKeptPathSize];

struct LinkInformation {
    BOOLEAN bReplaceIfExists;
    HANDLE hRootDirectory;
    ULONG nFileNameLength;
    WCHAR wszFileName[kKeptPathSize];
};
LinkInformation s_link;

BOOL AppendAnsi(LPWSTR pszBuffer, int nSize, LPCSTR pszText)
{
    WCHAR wszText[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, pszText, -1, wszText, MAX_PATH) <= 0)
        return FALSE;
    return AppendWide(pszBuffer, nSize, L"\\") && AppendWide(pszBuffer, nSize, wszText);
}

// The DOS path of an NT one is at most as long less its "\??\".
BOOL FitsReporter(LPCWSTR pszNtPath, LPCSTR pszBelow)
{
    return lstrlenW(pszNtPath) - 4 + 1 + lstrlenA(pszBelow) < MAX_PATH;
}

}  // namespace

BOOL MakeProgramStoreName(LPCSTR pszProgramPath, LPSTR pszName)
{
    pszName[0] = '\0';
    LPCSTR pszFileName = GetFileNamePart(pszProgramPath);
    if (pszFileName[0] == '\0')
        return FALSE;
    // FNV-1a over the path in lower case: the same program under any spelling of its path.
    DWORD dwHash = 2166136261u;
    for (LPCSTR p = pszProgramPath; *p != '\0'; ++p) {
        BYTE c = static_cast<BYTE>(*p);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<BYTE>(c - 'A' + 'a');
        dwHash = (dwHash ^ c) * 16777619u;
    }
    // The name only helps a reader: nothing in it may reach further in a path.
    int nLength = 0;
    for (; pszFileName[nLength] != '\0' && nLength < 24; ++nLength) {
        char c = pszFileName[nLength];
        BOOL bPlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                      || c == '-' || c == '_';
        pszName[nLength] = bPlain ? c : '_';
    }
    wsprintfA(pszName + nLength, "-%08x", dwHash);
    return TRUE;
}

void MakeCrashStoreName(const SYSTEMTIME* pUtcTime, DWORD dwProcessId, LPSTR pszName)
{
    wsprintfA(pszName, "%04u%02u%02uT%02u%02u%02u.%03uZ-%lu", pUtcTime->wYear, pUtcTime->wMonth, pUtcTime->wDay,
              pUtcTime->wHour, pUtcTime->wMinute, pUtcTime->wSecond, pUtcTime->wMilliseconds, dwProcessId);
}

void PrepareKeptCrash()
{
    const ReportInputs* pInputs = GetReportInputs();
    s_wszKeptFolder[0] = L'\0';
    char szProgram[kProgramStoreNameSize];
    if (pInputs->wszCrashSubfolder[0] == L'\0' || !MakeProgramStoreName(pInputs->szExePath, szProgram))
        return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    SYSTEMTIME utc;
    char szCrash[kCrashStoreNameSize];
    if (!FileTimeToSystemTime(&now, &utc))
        return;
    MakeCrashStoreName(&utc, GetCurrentProcessId(), szCrash);

    WCHAR wszFolder[kKeptPathSize] = L"";
    if (!AppendWide(wszFolder, kKeptPathSize, pInputs->wszCrashSubfolder)
        || !AppendAnsi(wszFolder, kKeptPathSize, kStoreFolderName) || !EnsureFolderNt(wszFolder)
        || !AppendAnsi(wszFolder, kKeptPathSize, szProgram) || !EnsureFolderNt(wszFolder)
        || !AppendAnsi(wszFolder, kKeptPathSize, szCrash) || !FitsReporter(wszFolder, kReportFileName)
        || !EnsureFolderNt(wszFolder))
        return;
    lstrcpyW(s_wszKeptFolder, wszFolder);
    // Replacing a file in place would change the earlier crash's copy too: the new files
    // get new inodes, the old names go first.
    DeleteFileNt(pInputs->wszReportPath);
    DeleteFileNt(pInputs->wszDumpPath);
}

void KeepCrashFile(HANDLE hFile, LPCSTR pszFileName)
{
    if (s_wszKeptFolder[0] == L'\0' || hFile == INVALID_HANDLE_VALUE)
        return;
    ZeroMemory(&s_link, sizeof(s_link));
    lstrcpyW(s_link.wszFileName, s_wszKeptFolder);
    if (!AppendAnsi(s_link.wszFileName, kKeptPathSize, pszFileName))
        return;
    s_link.nFileNameLength = static_cast<ULONG>(lstrlenW(s_link.wszFileName) * sizeof(WCHAR));
    IO_STATUS_BLOCK status;
    NtSetInformationFile(hFile, &status, &s_link, sizeof(s_link), FileLinkInformation);
}
