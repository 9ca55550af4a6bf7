// Reads and writes of a dump file at given offsets, and its end set: the file's own
// position is never used, so that another thread may write the same handle meanwhile.
#pragma once

#include <windows.h>

// "MDMP", the header's signature (the platform header gives it as a multi-char constant).
const ULONG kDumpSignature = 0x504D444D;

// The whole block at the offset; FALSE when any of it failed (unreadable memory too).
BOOL WriteDumpAt(HANDLE hFile, DWORD dwOffset, const void* pData, DWORD nBytes);

// The whole block at the offset; FALSE when fewer bytes are there.
BOOL ReadDumpAt(HANDLE hFile, DWORD dwOffset, void* pData, DWORD nBytes);

// The file ends at nBytes.
BOOL SetDumpEnd(HANDLE hFile, DWORD nBytes);

// The file's size; 0 when it can't be asked.
DWORD DumpFileSize(HANDLE hFile);
