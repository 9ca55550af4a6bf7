#include "StoredCopy.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "CrashFolder.h"
#include "PathText.h"

namespace {

// What the writer's file was when the copy began.
struct FileState {
    BOOL bThere;
    ULONGLONG nSize;
    FILETIME writeTime;
};

void ReadFileState(LPCSTR pszPath, FileState* pState)
{
    ZeroMemory(pState, sizeof(*pState));
    pState->bThere = GetPlainFile(pszPath, &pState->nSize, &pState->writeTime);
}

// The copy (or the writer's file now) is what the state describes.
BOOL IsSameFile(const FileState* pState, LPCSTR pszPath)
{
    FileState now;
    ReadFileState(pszPath, &now);
    if (pState->bThere != now.bThere)
        return FALSE;
    return !now.bThere || (pState->nSize == now.nSize && CompareFileTime(&pState->writeTime, &now.writeTime) == 0);
}

// Copies keep the writer's write time, so a whole copy has its file's size and time.
BOOL CopyWhole(LPCSTR pszFrom, const FileState* pState, LPCSTR pszTo)
{
    return !pState->bThere || (CopyFileA(pszFrom, pszTo, TRUE) && IsSameFile(pState, pszTo));
}

void RemoveCopy(LPCSTR pszFolder)
{
    char szPath[MAX_PATH];
    if (JoinPath(szPath, MAX_PATH, pszFolder, kReportFileName))
        DeleteFileA(szPath);
    if (JoinPath(szPath, MAX_PATH, pszFolder, kDumpFileName))
        DeleteFileA(szPath);
    RemoveDirectoryA(pszFolder);
}

// A copy under way is named after its Tolvane's process id; one whose Tolvane has ended
// (killed during the copy) is removed.
void RemoveAbandonedCopies(LPCSTR pszStoreFolder)
{
    char szPattern[MAX_PATH];
    if (!JoinPath(szPattern, MAX_PATH, pszStoreFolder, "~*"))
        return;
    WIN32_FIND_DATAA found;
    HANDLE hFind = FindFirstFileA(szPattern, &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        BOOL bSentName = FALSE;
        LPCSTR pszDash = strrchr(found.cFileName, '-');
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
            || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsStoreName(found.cFileName + 1, &bSentName)
            || bSentName || pszDash == NULL)
            continue;
        DWORD dwProcessId = strtoul(pszDash + 1, NULL, 10);
        HANDLE hProcess = OpenProcess(SYNCHRONIZE, FALSE, dwProcessId);
        BOOL bEnded = hProcess == NULL || WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0;
        if (hProcess != NULL)
            CloseHandle(hProcess);
        char szFolder[MAX_PATH];
        if (bEnded && dwProcessId != GetCurrentProcessId() && JoinPath(szFolder, MAX_PATH, pszStoreFolder, found.cFileName))
            RemoveCopy(szFolder);
    } while (FindNextFileA(hFind, &found));
    FindClose(hFind);
}

CrashStore s_listed;

BOOL OwnStoredFile(LPCSTR pszPath)
{
    HANDLE hFile = CreateFileA(pszPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    BY_HANDLE_FILE_INFORMATION information;
    BOOL bRead = GetFileInformationByHandle(hFile, &information);
    CloseHandle(hFile);
    if (!bRead)
        return FALSE;
    if (information.nNumberOfLinks < 2)
        return TRUE;
    char szCopy[MAX_PATH];
    lstrcpynA(szCopy, pszPath, MAX_PATH);
    if (!AppendText(szCopy, MAX_PATH, kOwnCopySuffix))
        return FALSE;
    if (CopyFileA(pszPath, szCopy, FALSE) && MoveFileExA(szCopy, pszPath, MOVEFILE_REPLACE_EXISTING))
        return TRUE;
    DeleteFileA(szCopy);
    return FALSE;
}

}  // namespace

BOOL OwnStoredFiles(const StoredCrash* pCrash)
{
    BOOL bReport = OwnStoredFile(pCrash->szReport);
    BOOL bDump = OwnStoredFile(pCrash->szDump);
    return bReport && bDump;
}

BOOL StoreCrash(LPCSTR pszStoreFolder, LPCSTR pszReport, LPCSTR pszDump, StoredCrash* pCrash)
{
    ZeroMemory(pCrash, sizeof(*pCrash));
    FileState report;
    FileState dump;
    ReadFileState(pszReport, &report);
    ReadFileState(pszDump, &dump);
    if (!report.bThere && !dump.bThere)
        return FALSE;

    ListStore(pszStoreFolder, &s_listed);
    for (int i = s_listed.nCount - 1; i >= 0; --i) {
        const StoredCrash* pStored = &s_listed.crashes[i];
        if (IsSameFile(&report, pStored->szReport) && IsSameFile(&dump, pStored->szDump)) {
            *pCrash = *pStored;
            return TRUE;
        }
    }

    // The store's folders, made one level at a time.
    char szParent[MAX_PATH];
    lstrcpynA(szParent, pszStoreFolder, MAX_PATH);
    char* pszLast = strrchr(szParent, '\\');
    if (pszLast != NULL) {
        *pszLast = '\0';
        CreateDirectoryA(szParent, NULL);
    }
    CreateDirectoryA(pszStoreFolder, NULL);
    RemoveAbandonedCopies(pszStoreFolder);
    char szName[kCrashStoreNameSize];
    char szBuilding[MAX_PATH];
    BOOL bMade = FALSE;
    for (int nTry = 0; nTry < 5 && !bMade; ++nTry) {
        SYSTEMTIME now;
        GetSystemTime(&now);
        MakeCrashStoreName(&now, GetCurrentProcessId(), szName);
        char szHidden[kCrashStoreNameSize + 1];
        snprintf(szHidden, sizeof(szHidden), "~%s", szName);
        bMade = JoinPath(szBuilding, MAX_PATH, pszStoreFolder, szHidden) && CreateDirectoryA(szBuilding, NULL);
        if (!bMade)
            Sleep(2);
    }
    char szFolder[MAX_PATH];
    char szReportCopy[MAX_PATH];
    char szDumpCopy[MAX_PATH];
    if (!bMade || !JoinPath(szFolder, MAX_PATH, pszStoreFolder, szName)
        || !JoinPath(szReportCopy, MAX_PATH, szBuilding, kReportFileName)
        || !JoinPath(szDumpCopy, MAX_PATH, szBuilding, kDumpFileName)) {
        if (bMade)
            RemoveDirectoryA(szBuilding);
        return FALSE;
    }
    // Both copies whole, and both of the same crash: neither of the writer's files changed.
    BOOL bWhole = CopyWhole(pszReport, &report, szReportCopy) && CopyWhole(pszDump, &dump, szDumpCopy)
                  && IsSameFile(&report, pszReport) && IsSameFile(&dump, pszDump);
    if (!bWhole || !MoveFileA(szBuilding, szFolder)) {
        RemoveCopy(szBuilding);
        return FALSE;
    }
    return ReadStoredCrash(pszStoreFolder, szName, pCrash);
}
