// The own dump's file as it grows: blocks written one after the other, each at a 4-byte
// boundary, at offsets of their own (see DumpFileIo). A failed write marks the whole
// dump failed, and what follows is still placed, so that the layout stays whole.
#pragma once

#include <windows.h>

#include <dbghelp.h>

struct DumpAppender {
    HANDLE hFile;
    DWORD dwOffset;
    BOOL bFailed;
};

// The block's place in the file.
RVA Append(DumpAppender* pOut, const void* pData, DWORD nBytes);

// A MINIDUMP_STRING: the length in bytes, the chars and a terminator not counted.
RVA AppendString(DumpAppender* pOut, LPCWSTR pszText, int nChars);

// A list stream: its count, then its entries.
MINIDUMP_LOCATION_DESCRIPTOR AppendList(DumpAppender* pOut, ULONG32 nCount, const void* pEntries, DWORD nEntryBytes);

// A stream of one block.
MINIDUMP_LOCATION_DESCRIPTOR AppendStream(DumpAppender* pOut, const void* pData, DWORD nBytes);
