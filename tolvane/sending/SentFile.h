// A crash file opened for sending: read a piece at a time, never changed, and its size at
// the moment it was opened (what goes, even when the file grows after).
#pragma once

#include <windows.h>

struct SentFile {
    HANDLE hFile;
    ULONGLONG nSize;
    char szName[MAX_PATH];
};

BOOL OpenSentFile(LPCSTR pszPath, SentFile* pFile);
void CloseSentFile(SentFile* pFile);
BOOL RewindSentFile(SentFile* pFile);
