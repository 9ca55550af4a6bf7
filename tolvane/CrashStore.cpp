#include "CrashStore.h"

#include <stdio.h>

#include "CrashFolder.h"
#include "PathText.h"

namespace {

BOOL IsDigits(LPCSTR p, int nCount)
{
    for (int i = 0; i < nCount; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return FALSE;
    }
    return TRUE;
}

// "YYYYMMDDTHHMMSS.mmmZ-<1 to 10 digits>", as the store names its folders and nothing else.
BOOL IsStoreName(LPCSTR pszName)
{
    int nLength = lstrlenA(pszName);
    if (nLength < 22 || nLength > 31)
        return FALSE;
    return IsDigits(pszName, 8) && pszName[8] == 'T' && IsDigits(pszName + 9, 6) && pszName[15] == '.'
           && IsDigits(pszName + 16, 3) && pszName[19] == 'Z' && pszName[20] == '-'
           && IsDigits(pszName + 21, nLength - 21);
}

BOOL JoinPath(LPSTR pszPath, int nSize, LPCSTR pszFolder, LPCSTR pszName)
{
    // The target is emptied before the parts are read, so neither part may lie in the same buffer.
    pszPath[0] = '\0';
    if (AppendText(pszPath, nSize, pszFolder) && AppendText(pszPath, nSize, "\\")
        && AppendText(pszPath, nSize, pszName))
        return TRUE;
    pszPath[0] = '\0';
    return FALSE;
}

// A plain file (no folder, no link to elsewhere): its size and last write time.
BOOL GetPlainFile(LPCSTR pszPath, ULONGLONG* pnSize, FILETIME* pWriteTime)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Reparse points are refused along with folders, so a link put in place of a file does not
    // count as one of the crash's files.
    if (!GetFileAttributesExA(pszPath, GetFileExInfoStandard, &data)
        || (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return FALSE;
    *pnSize = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (pWriteTime)
        *pWriteTime = data.ftLastWriteTime;
    return TRUE;
}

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
    // The buffer needs no terminator, as the count read is passed along; an empty file gives an
    // empty id.
    if (ReadFile(hFile, text, sizeof(text), &dwRead, NULL))
        TakeCrashId(text, static_cast<int>(dwRead), pszCrashId);
    CloseHandle(hFile);
}

// Deletes the store's own files of the crash and its folder; what else lies there stays
// (and so does the folder: FALSE then).
BOOL RemoveStoredCrash(const StoredCrash* pCrash)
{
    char szPath[MAX_PATH];
    if (JoinPath(szPath, MAX_PATH, pCrash->szFolder, kCrashIdFileName))
        DeleteFileA(szPath);
    DeleteFileA(pCrash->szReport);
    DeleteFileA(pCrash->szDump);
    return RemoveDirectoryA(pCrash->szFolder);
}

BOOL SameFile(BOOL bThere, ULONGLONG nSize, const FILETIME& time, LPCSTR pszCopy)
{
    ULONGLONG nCopySize = 0;
    FILETIME copyTime = {};
    BOOL bCopy = GetPlainFile(pszCopy, &nCopySize, &copyTime);
    if (bThere != bCopy)
        return FALSE;
    return !bThere || (nSize == nCopySize && CompareFileTime(&time, &copyTime) == 0);
}

// A static store for the calls that list it: it is too large for a thread's stack.
CrashStore s_listed;

}  // namespace

BOOL GetStoreFolder(LPCSTR pszCrashSubfolder, LPSTR pszFolder, int nSize)
{
    // Room for a crash's folder name and a file name below it, so that no path is cut.
    return JoinPath(pszFolder, nSize, pszCrashSubfolder, kStoreFolderName)
           && lstrlenA(pszFolder) + 64 < nSize;
}

BOOL ReadStoredCrash(LPCSTR pszStoreFolder, LPCSTR pszName, StoredCrash* pCrash)
{
    ZeroMemory(pCrash, sizeof(*pCrash));
    if (!IsStoreName(pszName))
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
    pCrash->bComplete = bReport && bDump;
    ULONGLONG nIdSize = 0;
    pCrash->bSent = GetPlainFile(szIdPath, &nIdSize, NULL);
    if (pCrash->bSent)
        ReadCrashIdFile(szIdPath, pCrash->szCrashId);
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
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
            || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsStoreName(found.cFileName))
            continue;
        // Kept sorted, oldest first; past the bound the newest fall out.
        int nAt = pStore->nCount;
        while (nAt > 0 && lstrcmpA(pStore->crashes[nAt - 1].szName, found.cFileName) > 0)
            --nAt;
        if (nAt >= kMaxListedCrashes)
            continue;
        int nLast = pStore->nCount < kMaxListedCrashes ? pStore->nCount : kMaxListedCrashes - 1;
        MoveMemory(&pStore->crashes[nAt + 1], &pStore->crashes[nAt], (nLast - nAt) * sizeof(StoredCrash));
        if (ReadStoredCrash(pszStoreFolder, found.cFileName, &pStore->crashes[nAt])) {
            if (pStore->nCount < kMaxListedCrashes)
                ++pStore->nCount;
        } else {
            MoveMemory(&pStore->crashes[nAt], &pStore->crashes[nAt + 1], (nLast - nAt) * sizeof(StoredCrash));
        }
    } while (FindNextFileA(hFind, &found));
    FindClose(hFind);
}

BOOL StoreCrash(LPCSTR pszStoreFolder, LPCSTR pszReport, LPCSTR pszDump, StoredCrash* pCrash)
{
    ZeroMemory(pCrash, sizeof(*pCrash));
    ULONGLONG nReportSize = 0;
    ULONGLONG nDumpSize = 0;
    FILETIME reportTime = {};
    FILETIME dumpTime = {};
    BOOL bReport = GetPlainFile(pszReport, &nReportSize, &reportTime);
    BOOL bDump = GetPlainFile(pszDump, &nDumpSize, &dumpTime);
    if (!bReport && !bDump)
        return FALSE;

    // The copies keep the originals' write times.
    ListStore(pszStoreFolder, &s_listed);
    for (int i = 0; i < s_listed.nCount; ++i) {
        const StoredCrash* pStored = &s_listed.crashes[i];
        if (SameFile(bReport, nReportSize, reportTime, pStored->szReport)
            && SameFile(bDump, nDumpSize, dumpTime, pStored->szDump)) {
            *pCrash = *pStored;
            return TRUE;
        }
    }

    CreateDirectoryA(pszStoreFolder, NULL);
    char szName[40];
    BOOL bMade = FALSE;
    for (int nTry = 0; nTry < 5 && !bMade; ++nTry) {
        SYSTEMTIME now;
        GetSystemTime(&now);
        snprintf(szName, sizeof(szName), "%04u%02u%02uT%02u%02u%02u.%03uZ-%lu", now.wYear, now.wMonth, now.wDay,
                 now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, GetCurrentProcessId());
        char szFolder[MAX_PATH];
        bMade = JoinPath(szFolder, MAX_PATH, pszStoreFolder, szName) && CreateDirectoryA(szFolder, NULL);
        if (!bMade)
            Sleep(2);
    }
    if (!bMade || !ReadStoredCrash(pszStoreFolder, szName, pCrash))
        return FALSE;
    if ((bReport && !CopyFileA(pszReport, pCrash->szReport, TRUE))
        || (bDump && !CopyFileA(pszDump, pCrash->szDump, TRUE))) {
        RemoveStoredCrash(pCrash);
        ZeroMemory(pCrash, sizeof(*pCrash));
        return FALSE;
    }
    return ReadStoredCrash(pszStoreFolder, szName, pCrash);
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
        // The first pass looks for the oldest crash that is sent or incomplete. Only when there is
        // none does the second take the oldest of the rest, so unsent complete crashes are kept
        // longest. With A unsent, B sent and C unsent, B goes first, then A.
        for (int nPass = 0; nPass < 2 && nVictim < 0; ++nPass) {
            for (int i = 0; i < s_listed.nCount && nVictim < 0; ++i) {
                const StoredCrash* pCrash = &s_listed.crashes[i];
                // The crash named by pszKeep is passed over in both passes, even if the store then
                // stays above its limits.
                if (tried[i] || lstrcmpA(pCrash->szName, pszKeep) == 0)
                    continue;
                if (nPass == 1 || pCrash->bSent || !pCrash->bComplete)
                    nVictim = i;
            }
        }
        if (nVictim < 0)
            return;
        // Set before the attempt, so a folder that cannot be removed is not picked again and the
        // loop must end.
        tried[nVictim] = TRUE;
        // A failed removal leaves both totals as they were, so the loop goes on to another crash
        // in its place.
        if (RemoveStoredCrash(&s_listed.crashes[nVictim])) {
            --nCount;
            nBytes -= s_listed.crashes[nVictim].nReportSize + s_listed.crashes[nVictim].nDumpSize;
        }
    }
}

BOOL MarkCrashSent(LPCSTR pszCrashFolder, LPCSTR pszCrashId)
{
    char szPath[MAX_PATH];
    if (!JoinPath(szPath, MAX_PATH, pszCrashFolder, kCrashIdFileName))
        return FALSE;
    HANDLE hFile = CreateFileA(szPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD dwLength = static_cast<DWORD>(lstrlenA(pszCrashId));
    DWORD dwWritten = 0;
    BOOL bWritten = WriteFile(hFile, pszCrashId, dwLength, &dwWritten, NULL) && dwWritten == dwLength;
    CloseHandle(hFile);
    return bWritten;
}
