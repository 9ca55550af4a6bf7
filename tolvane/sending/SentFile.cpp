#include "SentFile.h"

#include "PathText.h"

BOOL OpenSentFile(LPCSTR pszPath, SentFile* pFile)
{
    lstrcpynA(pFile->szName, GetFileNamePart(pszPath), MAX_PATH);
    pFile->hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (pFile->hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(pFile->hFile, &size)) {
        CloseHandle(pFile->hFile);
        pFile->hFile = INVALID_HANDLE_VALUE;
        return FALSE;
    }
    pFile->nSize = static_cast<ULONGLONG>(size.QuadPart);
    return TRUE;
}

void CloseSentFile(SentFile* pFile)
{
    if (pFile->hFile != INVALID_HANDLE_VALUE)
        CloseHandle(pFile->hFile);
    pFile->hFile = INVALID_HANDLE_VALUE;
}

BOOL RewindSentFile(SentFile* pFile)
{
    LARGE_INTEGER start = {};
    return SetFilePointerEx(pFile->hFile, start, NULL, FILE_BEGIN);
}
