#include "CrashClaim.h"

#include <stdio.h>

#include "PathText.h"

namespace {

HANDLE CreateClaim(LPCSTR pszPath)
{
    // Only one CREATE_NEW can win; the platform deletes the file when its last handle
    // closes, a killed process's included.
    return CreateFileA(pszPath, GENERIC_WRITE | DELETE, 0, NULL, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, NULL);
}

BOOL WriteWholeFile(LPCSTR pszPath, LPCSTR pszText)
{
    HANDLE hFile = CreateFileA(pszPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD dwLength = static_cast<DWORD>(lstrlenA(pszText));
    DWORD dwWritten = 0;
    BOOL bWritten = WriteFile(hFile, pszText, dwLength, &dwWritten, NULL) && dwWritten == dwLength;
    CloseHandle(hFile);
    if (!bWritten)
        DeleteFileA(pszPath);
    return bWritten;
}

}  // namespace

ClaimResult ClaimStoredCrash(LPCSTR pszCrashFolder, HANDLE* phClaim)
{
    *phClaim = INVALID_HANDLE_VALUE;
    char szStoreFolder[MAX_PATH];
    lstrcpynA(szStoreFolder, pszCrashFolder, MAX_PATH);
    char* pszName = GetFileNamePart(szStoreFolder);
    if (pszName == szStoreFolder)
        return kClaimFailed;
    pszName[-1] = '\0';
    LPCSTR pszStoreFolder = szStoreFolder;
    static StoredCrash s_crash;
    if (!ReadStoredCrash(pszStoreFolder, pszName, &s_crash))
        return kClaimTaken;
    char szPath[MAX_PATH];
    if (!JoinPath(szPath, MAX_PATH, s_crash.szFolder, kClaimFileName))
        return kClaimFailed;
    HANDLE hClaim = CreateClaim(szPath);
    // A claim file without a holder: taken over, once (another Tolvane may win it now).
    if (hClaim == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && ClearStaleClaim(s_crash.szFolder))
        hClaim = CreateClaim(szPath);
    if (hClaim == INVALID_HANDLE_VALUE) {
        DWORD dwError = GetLastError();
        return dwError == ERROR_FILE_EXISTS || dwError == ERROR_ALREADY_EXISTS || dwError == ERROR_SHARING_VIOLATION
                       || dwError == ERROR_ACCESS_DENIED
                   ? kClaimTaken
                   : kClaimFailed;
    }
    // Sent by another sender between the listing and now.
    if (!ReadStoredCrash(pszStoreFolder, pszName, &s_crash) || s_crash.bSent || s_crash.bRefused) {
        CloseHandle(hClaim);
        return kClaimTaken;
    }
    *phClaim = hClaim;
    return kClaimed;
}

void ReleaseClaim(HANDLE hClaim)
{
    if (hClaim != INVALID_HANDLE_VALUE)
        CloseHandle(hClaim);
}

BOOL ClearStaleClaim(LPCSTR pszCrashFolder)
{
    char szPath[MAX_PATH];
    if (!JoinPath(szPath, MAX_PATH, pszCrashFolder, kClaimFileName))
        return FALSE;
    // A live sender's claim is open without sharing, so it cannot be deleted.
    if (DeleteFileA(szPath))
        return TRUE;
    DWORD dwError = GetLastError();
    return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND;
}

BOOL MarkCrashSent(LPCSTR pszCrashFolder, LPCSTR pszCrashId)
{
    char szPath[MAX_PATH];
    return JoinPath(szPath, MAX_PATH, pszCrashFolder, kCrashIdFileName) && WriteWholeFile(szPath, pszCrashId);
}

BOOL IsRefusedForGood(DWORD dwStatus)
{
    return dwStatus >= 400 && dwStatus < 500 && dwStatus != 408 && dwStatus != 429;
}

BOOL MarkCrashRefused(LPCSTR pszCrashFolder, DWORD dwStatus)
{
    char szPath[MAX_PATH];
    char szStatus[16];
    snprintf(szStatus, sizeof(szStatus), "%lu", dwStatus);
    return JoinPath(szPath, MAX_PATH, pszCrashFolder, kRefusedFileName) && WriteWholeFile(szPath, szStatus);
}

BOOL MarkCrashSentByName(LPCSTR pszCrashFolder)
{
    char szSent[MAX_PATH];
    lstrcpynA(szSent, pszCrashFolder, MAX_PATH);
    return AppendText(szSent, MAX_PATH, kSentFolderSuffix) && MoveFileA(pszCrashFolder, szSent);
}
