#include "DumpFileIo.h"

#include <winternl.h>

namespace {

// One call moves at most this much: the platform copies a whole request at once.
const DWORD kChunk = 1024 * 1024;

OVERLAPPED AtOffset(DWORD dwOffset)
{
    OVERLAPPED at;
    ZeroMemory(&at, sizeof(at));
    at.Offset = dwOffset;
    return at;
}

}  // namespace

BOOL WriteDumpAt(HANDLE hFile, DWORD dwOffset, const void* pData, DWORD nBytes)
{
    const BYTE* pBytes = static_cast<const BYTE*>(pData);
    while (nBytes > 0) {
        DWORD nPart = nBytes < kChunk ? nBytes : kChunk;
        OVERLAPPED at = AtOffset(dwOffset);
        DWORD nWritten = 0;
        if (!WriteFile(hFile, pBytes, nPart, &nWritten, &at) || nWritten != nPart)
            return FALSE;
        pBytes += nPart;
        dwOffset += nPart;
        nBytes -= nPart;
    }
    return TRUE;
}

BOOL ReadDumpAt(HANDLE hFile, DWORD dwOffset, void* pData, DWORD nBytes)
{
    OVERLAPPED at = AtOffset(dwOffset);
    DWORD nRead = 0;
    return ReadFile(hFile, pData, nBytes, &nRead, &at) && nRead == nBytes;
}

BOOL SetDumpEnd(HANDLE hFile, DWORD nBytes)
{
    FILE_END_OF_FILE_INFORMATION end;
    end.EndOfFile.QuadPart = nBytes;
    IO_STATUS_BLOCK status;
    return NT_SUCCESS(NtSetInformationFile(hFile, &status, &end, sizeof(end), FileEndOfFileInformation));
}

DWORD DumpFileSize(HANDLE hFile)
{
    IO_STATUS_BLOCK status;
    FILE_STANDARD_INFORMATION standard;
    if (!NT_SUCCESS(NtQueryInformationFile(hFile, &status, &standard, sizeof(standard), FileStandardInformation)))
        return 0;
    return standard.EndOfFile.HighPart != 0 ? 0 : standard.EndOfFile.LowPart;
}
