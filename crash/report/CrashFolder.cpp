#include "CrashFolder.h"

#include "PathText.h"

namespace {

BOOL Fail(LPSTR pszBuffer, int nSize)
{
    ZeroMemory(pszBuffer, nSize);
    return FALSE;
}

}  // namespace

BOOL GetCrashFolder(LPSTR pszBuffer, int nSize)
{
    ZeroMemory(pszBuffer, nSize);
    DWORD dwLength = GetTempPathA(nSize, pszBuffer);
    if (dwLength == 0) {
        pszBuffer[0] = '\\';
    } else if (dwLength >= static_cast<DWORD>(nSize)) {
        // The platform reports the size it would need and stores nothing: a crash
        // folder made without it would point somewhere else.
        return Fail(pszBuffer, nSize);
    }
    if (!AppendText(pszBuffer, nSize, kCrashFolderName) || !AppendText(pszBuffer, nSize, "\\"))
        return Fail(pszBuffer, nSize);
    return TRUE;
}

BOOL GetCrashSubfolder(LPSTR pszBuffer, int nSize)
{
    if (!GetCrashFolder(pszBuffer, nSize))
        return FALSE;
    if (!AppendText(pszBuffer, nSize, kCrashSubfolderName))
        return Fail(pszBuffer, nSize);
    return TRUE;
}

BOOL GetCrashFilePath(LPSTR pszBuffer, int nSize, LPCSTR pszFileName)
{
    if (!GetCrashSubfolder(pszBuffer, nSize))
        return FALSE;
    if (!AppendText(pszBuffer, nSize, "\\") || !AppendText(pszBuffer, nSize, pszFileName))
        return Fail(pszBuffer, nSize);
    return TRUE;
}
