#include "CrashStore.h"

#include <stdio.h>

#include "CrashClaim.h"
#include "CrashFolder.h"
#include "PathText.h"

namespace {

// The platform's longest path, with its zero.
const int kLongestPath = 32767;

// The id file's first bytes, shown as an id is.
void ReadCrashIdFile(LPCSTR pszPath, LPSTR pszCrashId)
{
    pszCrashId[0] = '\0';
    HANDLE hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    char text[kCrashIdLength];
    DWORD dwRead = 0;
    if (ReadFile(hFile, text, sizeof(text), &dwRead, NULL))
        TakeCrashId(text, static_cast<int>(dwRead), pszCrashId);
    CloseHandle(hFile);
}

// The status digits of Refused.txt; 0 when it holds none.
DWORD ReadRefusedStatus(LPCSTR pszPath)
{
    HANDLE hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return 0;
    char text[3];
    DWORD dwRead = 0;
    DWORD dwStatus = 0;
    if (ReadFile(hFile, text, sizeof(text), &dwRead, NULL)) {
        for (DWORD i = 0; i < dwRead && text[i] >= '0' && text[i] <= '9'; ++i)
            dwStatus = dwStatus * 10 + static_cast<DWORD>(text[i] - '0');
    }
    CloseHandle(hFile);
    return dwStatus;
}

// Deletes the store's own files of the crash and its folder; what else lies there stays
// (and so does the folder: FALSE then). A crash that a Tolvane sends stays too.
BOOL RemoveStoredCrash(const StoredCrash* pCrash)
{
    char szPath[MAX_PATH];
    if (!ClearStaleClaim(pCrash->szFolder))
        return FALSE;
    const char* const ownFiles[] = {kCrashIdFileName, kRefusedFileName};
    for (LPCSTR pszName : ownFiles) {
        if (JoinPath(szPath, MAX_PATH, pCrash->szFolder, pszName))
            DeleteFileA(szPath);
    }
    // With what a Tolvane killed while it made its own copies left.
    const LPCSTR files[] = {pCrash->szReport, pCrash->szDump};
    for (LPCSTR pszFile : files) {
        DeleteFileA(pszFile);
        lstrcpynA(szPath, pszFile, MAX_PATH);
        if (AppendText(szPath, MAX_PATH, kOwnCopySuffix))
            DeleteFileA(szPath);
    }
    return RemoveDirectoryA(pCrash->szFolder);
}

// A static store for the calls that list it: it is too large for a thread's stack.
CrashStore s_listed;

// Held open without sharing while the writer writes it, or gone: not a crash to send yet.
BOOL IsReadable(LPCSTR pszPath)
{
    HANDLE hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    CloseHandle(hFile);
    return TRUE;
}

// Moves the crashes of the store folder an earlier version named into today's, which
// is made for them; one that a Tolvane is sending stays where its sender expects it.
void AdoptOldStore(LPCSTR pszOldStore, LPCSTR pszStore)
{
    char szPattern[MAX_PATH];
    if (!JoinPath(szPattern, MAX_PATH, pszOldStore, "*"))
        return;
    WIN32_FIND_DATAA found;
    HANDLE hFind = FindFirstFileA(szPattern, &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    CreateDirectoryA(pszStore, NULL);
    do {
        BOOL bSentName = FALSE;
        char szFrom[MAX_PATH];
        char szTo[MAX_PATH];
        char szClaim[MAX_PATH];
        ULONGLONG nSize = 0;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
            || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsStoreName(found.cFileName, &bSentName)
            || !JoinPath(szFrom, MAX_PATH, pszOldStore, found.cFileName)
            || !JoinPath(szTo, MAX_PATH, pszStore, found.cFileName)
            || !JoinPath(szClaim, MAX_PATH, szFrom, kClaimFileName) || GetPlainFile(szClaim, &nSize, NULL))
            continue;
        MoveFileA(szFrom, szTo);
    } while (FindNextFileA(hFind, &found));
    FindClose(hFind);
    RemoveDirectoryA(pszOldStore);
}

}  // namespace

BOOL JoinPath(LPSTR pszPath, int nSize, LPCSTR pszFolder, LPCSTR pszName)
{
    pszPath[0] = '\0';
    if (AppendText(pszPath, nSize, pszFolder) && AppendText(pszPath, nSize, "\\")
        && AppendText(pszPath, nSize, pszName))
        return TRUE;
    pszPath[0] = '\0';
    return FALSE;
}

BOOL GetPlainFile(LPCSTR pszPath, ULONGLONG* pnSize, FILETIME* pWriteTime)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(pszPath, GetFileExInfoStandard, &data)
        || (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return FALSE;
    *pnSize = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (pWriteTime)
        *pWriteTime = data.ftLastWriteTime;
    return TRUE;
}

BOOL FindProgramStore(LPCSTR pszCrashSubfolder, LPCSTR pszProgramFileName, LPSTR pszFolder, int nSize)
{
    pszFolder[0] = '\0';
    // The program beside this Tolvane, in Unicode: a folder of any name has its own store.
    static WCHAR s_wszProgram[kLongestPath];
    WCHAR wszFileName[MAX_PATH];
    DWORD dwOwn = GetModuleFileNameW(NULL, s_wszProgram, kLongestPath - 2);
    if (dwOwn == 0 || dwOwn >= kLongestPath - 2
        || MultiByteToWideChar(CP_ACP, 0, pszProgramFileName, -1, wszFileName, MAX_PATH) <= 0)
        return FALSE;
    *const_cast<WCHAR*>(GetWideFileNamePart(s_wszProgram)) = L'\0';
    char szProgram[kProgramStoreNameSize];
    char szStores[MAX_PATH];
    // Room for a crash's folder name and a file name below it, so that no path is cut.
    if (lstrlenW(s_wszProgram) + lstrlenW(wszFileName) >= kLongestPath
        || !MakeProgramStoreName(lstrcatW(s_wszProgram, wszFileName), szProgram)
        || !JoinPath(szStores, MAX_PATH, pszCrashSubfolder, kStoreFolderName)
        || !JoinPath(pszFolder, nSize, szStores, szProgram) || lstrlenA(pszFolder) + 64 >= nSize) {
        pszFolder[0] = '\0';
        return FALSE;
    }
    // The earlier name came from the ANSI path as GetModuleFileNameA spells it.
    char szOldPath[MAX_PATH] = {};
    char szOldName[kProgramStoreNameSize];
    char szOldStore[MAX_PATH];
    GetModuleFileNameA(NULL, szOldPath, MAX_PATH - 2);
    *GetFileNamePart(szOldPath) = '\0';
    if (AppendText(szOldPath, MAX_PATH, pszProgramFileName) && MakeOldProgramStoreName(szOldPath, szOldName)
        && JoinPath(szOldStore, MAX_PATH, szStores, szOldName))
        AdoptOldStore(szOldStore, pszFolder);
    return TRUE;
}

BOOL ReadStoredCrash(LPCSTR pszStoreFolder, LPCSTR pszName, StoredCrash* pCrash)
{
    ZeroMemory(pCrash, sizeof(*pCrash));
    BOOL bSentName = FALSE;
    if (!IsStoreName(pszName, &bSentName))
        return FALSE;
    lstrcpynA(pCrash->szName, pszName, sizeof(pCrash->szName));
    char szIdPath[MAX_PATH];
    if (!JoinPath(pCrash->szFolder, MAX_PATH, pszStoreFolder, pszName)
        || !JoinPath(pCrash->szReport, MAX_PATH, pCrash->szFolder, kReportFileName)
        || !JoinPath(pCrash->szDump, MAX_PATH, pCrash->szFolder, kDumpFileName)
        || !JoinPath(szIdPath, MAX_PATH, pCrash->szFolder, kCrashIdFileName)) {
        ZeroMemory(pCrash, sizeof(*pCrash));
        return FALSE;
    }
    BOOL bReport = GetPlainFile(pCrash->szReport, &pCrash->nReportSize, NULL);
    BOOL bDump = GetPlainFile(pCrash->szDump, &pCrash->nDumpSize, NULL);
    // Neither file: a folder of someone else's, or one the writer has only just made.
    if (!bReport && !bDump) {
        ZeroMemory(pCrash, sizeof(*pCrash));
        return FALSE;
    }
    pCrash->bComplete = bReport && bDump && IsReadable(pCrash->szReport) && IsReadable(pCrash->szDump);
    ULONGLONG nIdSize = 0;
    pCrash->bSent = GetPlainFile(szIdPath, &nIdSize, NULL);
    if (pCrash->bSent)
        ReadCrashIdFile(szIdPath, pCrash->szCrashId);
    pCrash->bSent = pCrash->bSent || bSentName;
    char szRefusedPath[MAX_PATH];
    ULONGLONG nRefusedSize = 0;
    pCrash->bRefused = JoinPath(szRefusedPath, MAX_PATH, pCrash->szFolder, kRefusedFileName)
                       && GetPlainFile(szRefusedPath, &nRefusedSize, NULL);
    if (pCrash->bRefused)
        pCrash->dwRefusedStatus = ReadRefusedStatus(szRefusedPath);
    return TRUE;
}

void ListStore(LPCSTR pszStoreFolder, CrashStore* pStore)
{
    ZeroMemory(pStore, sizeof(*pStore));
    lstrcpynA(pStore->szFolder, pszStoreFolder, MAX_PATH);
    char szPattern[MAX_PATH];
    if (!JoinPath(szPattern, MAX_PATH, pszStoreFolder, "*"))
        return;
    WIN32_FIND_DATAA found;
    HANDLE hFind = FindFirstFileA(szPattern, &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    BOOL bSentName = FALSE;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
            || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsStoreName(found.cFileName, &bSentName))
            continue;
        static StoredCrash s_read;
        if (!ReadStoredCrash(pszStoreFolder, found.cFileName, &s_read))
            continue;
        // Kept sorted, oldest first; past the bound the oldest fall out.
        int nAt = pStore->nCount;
        while (nAt > 0 && lstrcmpA(pStore->crashes[nAt - 1].szName, s_read.szName) > 0)
            --nAt;
        if (pStore->nCount == kMaxListedCrashes) {
            if (nAt == 0)
                continue;
            MoveMemory(&pStore->crashes[0], &pStore->crashes[1], (nAt - 1) * sizeof(StoredCrash));
            pStore->crashes[nAt - 1] = s_read;
            continue;
        }
        MoveMemory(&pStore->crashes[nAt + 1], &pStore->crashes[nAt], (pStore->nCount - nAt) * sizeof(StoredCrash));
        pStore->crashes[nAt] = s_read;
        ++pStore->nCount;
    } while (FindNextFileA(hFind, &found));
    FindClose(hFind);
}

void PruneStore(LPCSTR pszStoreFolder, LPCSTR pszKeep)
{
    ListStore(pszStoreFolder, &s_listed);
    int nCount = s_listed.nCount;
    ULONGLONG nBytes = 0;
    // Tried already: removed, or holding what is not the store's and so left alone.
    BOOL tried[kMaxListedCrashes] = {};
    for (int i = 0; i < s_listed.nCount; ++i)
        nBytes += s_listed.crashes[i].nReportSize + s_listed.crashes[i].nDumpSize;
    while (nCount > kMaxStoredCrashes || nBytes > kMaxStoreBytes) {
        int nVictim = -1;
        for (int nPass = 0; nPass < 2 && nVictim < 0; ++nPass) {
            for (int i = 0; i < s_listed.nCount && nVictim < 0; ++i) {
                const StoredCrash* pCrash = &s_listed.crashes[i];
                if (tried[i] || lstrcmpA(pCrash->szName, pszKeep) == 0)
                    continue;
                if (nPass == 1 || pCrash->bSent || pCrash->bRefused || !pCrash->bComplete)
                    nVictim = i;
            }
        }
        if (nVictim < 0)
            return;
        tried[nVictim] = TRUE;
        if (RemoveStoredCrash(&s_listed.crashes[nVictim])) {
            --nCount;
            nBytes -= s_listed.crashes[nVictim].nReportSize + s_listed.crashes[nVictim].nDumpSize;
        }
    }
}
