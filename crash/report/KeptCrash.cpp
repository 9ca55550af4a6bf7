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
BOOL s_bKeptAFile;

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

BOOL IsDigits(LPCSTR p, int nCount)
{
    for (int i = 0; i < nCount; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return FALSE;
    }
    return TRUE;
}

BOOL IsPlainNameChar(WCHAR c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' || c == L'-'
           || c == L'_';
}

// The name only helps a reader: nothing in it may reach further in a path.
int CopyShownName(LPCWSTR pszFileName, LPSTR pszName)
{
    int nLength = 0;
    for (; pszFileName[nLength] != L'\0' && nLength < 24; ++nLength)
        pszName[nLength] = IsPlainNameChar(pszFileName[nLength]) ? static_cast<char>(pszFileName[nLength]) : '_';
    return nLength;
}

WCHAR s_wszFull[kInputLongestSize];
WCHAR s_wszLong[kInputLongestSize];

// The path's full long form: as spelt in s_wszFull, in lower case in s_wszLong. FALSE
// when it does not fit.
BOOL NormaliseProgramPath(LPCWSTR pszPath)
{
    DWORD dwFull = GetFullPathNameW(pszPath, kInputLongestSize, s_wszFull, NULL);
    if (dwFull == 0 || dwFull >= static_cast<DWORD>(kInputLongestSize))
        return FALSE;
    // A program not there (yet) has no long form to find: its full path stands.
    DWORD dwLong = GetLongPathNameW(s_wszFull, s_wszLong, kInputLongestSize);
    if (dwLong != 0 && dwLong < static_cast<DWORD>(kInputLongestSize))
        lstrcpyW(s_wszFull, s_wszLong);
    else
        lstrcpyW(s_wszLong, s_wszFull);
    CharLowerBuffW(s_wszLong, lstrlenW(s_wszLong));
    return TRUE;
}

// Files of a crash's folder that the store itself put there.
const LPCSTR kStoreFiles[] = {kReportFileName, kDumpFileName, kCrashIdFileName, kRefusedFileName};
// A reporter's copies of its own, left where it was stopped while making them, are these
// with kOwnCopySuffix.
const LPCSTR kOwnCopiedFiles[] = {kReportFileName, kDumpFileName};

struct PrunedCrash {
    char szName[kCrashStoreNameSize + 8];
    BOOL bSent;
    BOOL bClaimed;  // a reporter is sending it: counted, never removed
};
// More than the store ever holds; past it the rest waits for the next install.
const int kMaxPruneListed = 256;
PrunedCrash s_pruned[kMaxPruneListed];

BOOL JoinAnsi(LPSTR pszPath, int nSize, LPCSTR pszFolder, LPCSTR pszName)
{
    pszPath[0] = '\0';
    return AppendText(pszPath, nSize, pszFolder) && AppendText(pszPath, nSize, "\\")
           && AppendText(pszPath, nSize, pszName);
}

BOOL IsPlainFileThere(LPCSTR pszPath)
{
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The crash's folder goes only when nothing but the store's files was in it.
BOOL RemoveKeptCrash(LPCSTR pszFolder)
{
    char szPath[MAX_PATH];
    for (LPCSTR pszFile : kStoreFiles) {
        if (JoinAnsi(szPath, MAX_PATH, pszFolder, pszFile))
            DeleteFileA(szPath);
    }
    for (LPCSTR pszFile : kOwnCopiedFiles) {
        if (JoinAnsi(szPath, MAX_PATH, pszFolder, pszFile) && AppendText(szPath, MAX_PATH, kOwnCopySuffix))
            DeleteFileA(szPath);
    }
    return RemoveDirectoryA(pszFolder);
}

BOOL IsStoreFileThere(LPCSTR pszStore, LPCSTR pszCrash, LPCSTR pszFile)
{
    char szPath[MAX_PATH];
    return JoinAnsi(szPath, MAX_PATH, pszStore, pszCrash) && AppendText(szPath, MAX_PATH, "\\")
           && AppendText(szPath, MAX_PATH, pszFile) && IsPlainFileThere(szPath);
}

// The store's crash folders, oldest first.
int ListKeptCrashes(LPCSTR pszStore)
{
    char szPattern[MAX_PATH];
    if (!JoinAnsi(szPattern, MAX_PATH, pszStore, "*"))
        return 0;
    WIN32_FIND_DATAA found;
    HANDLE hFind = FindFirstFileA(szPattern, &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return 0;
    int nCount = 0;
    do {
        BOOL bSentName = FALSE;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
            || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsStoreName(found.cFileName, &bSentName)
            || lstrlenA(found.cFileName) >= static_cast<int>(sizeof(s_pruned[0].szName)))
            continue;
        int nAt = nCount;
        while (nAt > 0 && lstrcmpA(s_pruned[nAt - 1].szName, found.cFileName) > 0)
            --nAt;
        MoveMemory(&s_pruned[nAt + 1], &s_pruned[nAt], (nCount - nAt) * sizeof(PrunedCrash));
        lstrcpyA(s_pruned[nAt].szName, found.cFileName);
        // A crash refused for good goes as early as a sent one: neither is sent again.
        s_pruned[nAt].bSent = bSentName || IsStoreFileThere(pszStore, found.cFileName, kCrashIdFileName)
                              || IsStoreFileThere(pszStore, found.cFileName, kRefusedFileName);
        s_pruned[nAt].bClaimed = IsStoreFileThere(pszStore, found.cFileName, kClaimFileName);
        ++nCount;
    } while (nCount < kMaxPruneListed && FindNextFileA(hFind, &found));
    FindClose(hFind);
    return nCount;
}

}  // namespace

BOOL MakeProgramStoreName(LPCWSTR pszProgramPath, LPSTR pszName)
{
    pszName[0] = '\0';
    if (!NormaliseProgramPath(pszProgramPath) || GetWideFileNamePart(s_wszFull)[0] == L'\0')
        return FALSE;
    // FNV-1a, 64 bits, over the normalised path's UTF-16 units.
    ULONGLONG nHash = 14695981039346656037ull;
    for (LPCWSTR p = s_wszLong; *p != L'\0'; ++p) {
        nHash = (nHash ^ (*p & 0xFF)) * 1099511628211ull;
        nHash = (nHash ^ (*p >> 8)) * 1099511628211ull;
    }
    // The shown name is the long one's, in its own case.
    int nLength = CopyShownName(GetWideFileNamePart(s_wszFull), pszName);
    wsprintfA(pszName + nLength, "-%08lx%08lx", static_cast<DWORD>(nHash >> 32), static_cast<DWORD>(nHash));
    return TRUE;
}

BOOL MakeOldProgramStoreName(LPCSTR pszProgramPath, LPSTR pszName)
{
    pszName[0] = '\0';
    LPCSTR pszFileName = GetFileNamePart(pszProgramPath);
    if (pszFileName[0] == '\0')
        return FALSE;
    DWORD dwHash = 2166136261u;
    for (LPCSTR p = pszProgramPath; *p != '\0'; ++p) {
        BYTE c = static_cast<BYTE>(*p);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<BYTE>(c - 'A' + 'a');
        dwHash = (dwHash ^ c) * 16777619u;
    }
    int nLength = 0;
    for (; pszFileName[nLength] != '\0' && nLength < 24; ++nLength) {
        char c = pszFileName[nLength];
        pszName[nLength] = IsPlainNameChar(static_cast<BYTE>(c)) ? c : '_';
    }
    wsprintfA(pszName + nLength, "-%08x", dwHash);
    return TRUE;
}

BOOL IsStoreName(LPCSTR pszName, BOOL* pbSentName)
{
    int nLength = lstrlenA(pszName);
    int nSuffix = lstrlenA(kSentFolderSuffix);
    *pbSentName = nLength > nSuffix && lstrcmpA(pszName + nLength - nSuffix, kSentFolderSuffix) == 0;
    if (*pbSentName)
        nLength -= nSuffix;
    // "YYYYMMDDTHHMMSS.mmmZ-<1 to 10 digits>", as the store names its folders and nothing else.
    if (nLength < 22 || nLength > 31)
        return FALSE;
    return IsDigits(pszName, 8) && pszName[8] == 'T' && IsDigits(pszName + 9, 6) && pszName[15] == '.'
           && IsDigits(pszName + 16, 3) && pszName[19] == 'Z' && pszName[20] == '-'
           && IsDigits(pszName + 21, nLength - 21);
}

void MakeCrashStoreName(const SYSTEMTIME* pUtcTime, DWORD dwProcessId, LPSTR pszName)
{
    wsprintfA(pszName, "%04u%02u%02uT%02u%02u%02u.%03uZ-%lu", pUtcTime->wYear, pUtcTime->wMonth, pUtcTime->wDay,
              pUtcTime->wHour, pUtcTime->wMinute, pUtcTime->wSecond, pUtcTime->wMilliseconds, dwProcessId);
}

void PruneKeptCrashes()
{
    const ReportInputs* pInputs = GetReportInputs();
    char szStore[MAX_PATH];
    char szFolder[MAX_PATH];
    if (pInputs->szStoreName[0] == '\0' || !GetCrashSubfolder(szFolder, MAX_PATH)
        || !JoinAnsi(szStore, MAX_PATH, szFolder, kStoreFolderName)
        || !AppendText(szStore, MAX_PATH, "\\") || !AppendText(szStore, MAX_PATH, pInputs->szStoreName))
        return;
    int nCount = ListKeptCrashes(szStore);
    int nLeft = nCount;
    // Sent ones first, oldest first; then the oldest.
    for (int nPass = 0; nPass < 2; ++nPass) {
        for (int i = 0; i < nCount && nLeft > kMaxKeptCrashes; ++i) {
            PrunedCrash* pCrash = &s_pruned[i];
            if (pCrash->bClaimed || pCrash->szName[0] == '\0' || (nPass == 0 && !pCrash->bSent))
                continue;
            // Tried once: what holds more than a crash's files stays and still counts.
            if (JoinAnsi(szFolder, MAX_PATH, szStore, pCrash->szName) && RemoveKeptCrash(szFolder))
                --nLeft;
            pCrash->szName[0] = '\0';
        }
    }
}

void PrepareKeptCrash()
{
    const ReportInputs* pInputs = GetReportInputs();
    // Replacing a file in place would change the earlier crash's copy too: the old names
    // go first, whether or not this crash gets a folder, and the new files get new inodes.
    // Another program may still be writing them: its files go on under its own links.
    RemoveNameNt(pInputs->wszReportPath);
    RemoveNameNt(pInputs->wszDumpPath);
    s_wszKeptFolder[0] = L'\0';
    s_bKeptAFile = FALSE;
    if (pInputs->wszCrashSubfolder[0] == L'\0' || pInputs->szStoreName[0] == '\0')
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
        || !AppendAnsi(wszFolder, kKeptPathSize, pInputs->szStoreName) || !EnsureFolderNt(wszFolder)
        || !AppendAnsi(wszFolder, kKeptPathSize, szCrash) || !FitsReporter(wszFolder, kReportFileName)
        || !EnsureFolderNt(wszFolder))
        return;
    lstrcpyW(s_wszKeptFolder, wszFolder);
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
    if (NT_SUCCESS(NtSetInformationFile(hFile, &status, &s_link, sizeof(s_link), FileLinkInformation))) {
        s_bKeptAFile = TRUE;
        return;
    }
    // An empty folder would be a crash that no reporter lists and nothing prunes.
    if (!s_bKeptAFile)
        RemoveFolderNt(s_wszKeptFolder);
    s_wszKeptFolder[0] = L'\0';
}
