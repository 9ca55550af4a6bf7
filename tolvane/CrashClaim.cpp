/*
 * Guards the sending of one stored crash with a lock file in its folder and records the result on
 * disk. ClaimStoredCrash reads the crash, creates the lock and reads the crash again; the handle
 * it hands out is the claim itself and goes back through ReleaseClaim. A sent crash is marked by
 * its id file or, failing that, by its folder's name, and ReadStoredCrash recognises both.
 */
#include "CrashClaim.h"

#include "PathText.h"

ClaimResult ClaimStoredCrash(LPCSTR pszCrashFolder, HANDLE* phClaim)
{
    *phClaim = INVALID_HANDLE_VALUE;
    char szStoreFolder[MAX_PATH];
    lstrcpynA(szStoreFolder, pszCrashFolder, MAX_PATH);
    char* pszName = GetFileNamePart(szStoreFolder);
    if (pszName == szStoreFolder)
        return kClaimFailed;
    // Cuts the one buffer in two at the separator: the store folder before it, the crash's name
    // after it.
    pszName[-1] = '\0';
    LPCSTR pszStoreFolder = szStoreFolder;
    // One record serves every call, so calls in the same process must not overlap.
    static StoredCrash s_crash;
    if (!ReadStoredCrash(pszStoreFolder, pszName, &s_crash))
        return kClaimTaken;
    char szPath[MAX_PATH];
    if (!JoinPath(szPath, MAX_PATH, s_crash.szFolder, kClaimFileName))
        return kClaimFailed;
    // Only one CREATE_NEW can win; the platform deletes the file when its last handle
    // closes, a killed process's included.
    HANDLE hClaim = CreateFileA(szPath, GENERIC_WRITE | DELETE, 0, NULL, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (hClaim == INVALID_HANDLE_VALUE) {
        DWORD dwError = GetLastError();
        return dwError == ERROR_FILE_EXISTS || dwError == ERROR_ALREADY_EXISTS || dwError == ERROR_SHARING_VIOLATION
                       || dwError == ERROR_ACCESS_DENIED
                   ? kClaimTaken
                   : kClaimFailed;
    }
    // Sent by another sender between the listing and now.
    if (!ReadStoredCrash(pszStoreFolder, pszName, &s_crash) || s_crash.bSent) {
        // Closing the handle also deletes the lock file.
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
    // The mere presence of this file counts as sent, so a half-written one must not stay.
    if (!bWritten)
        DeleteFileA(szPath);
    return bWritten;
}

BOOL MarkCrashSentByName(LPCSTR pszCrashFolder)
{
    char szSent[MAX_PATH];
    lstrcpynA(szSent, pszCrashFolder, MAX_PATH);
    return AppendText(szSent, MAX_PATH, kSentFolderSuffix) && MoveFileA(pszCrashFolder, szSent);
}
