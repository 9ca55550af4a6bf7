#include "DumpAppender.h"

#include "DumpFileIo.h"

RVA Append(DumpAppender* pOut, const void* pData, DWORD nBytes)
{
    RVA rva = pOut->dwOffset;
    if (nBytes > 0 && !WriteDumpAt(pOut->hFile, rva, pData, nBytes))
        pOut->bFailed = TRUE;
    pOut->dwOffset = (rva + nBytes + 3) & ~3u;
    return rva;
}

RVA AppendString(DumpAppender* pOut, LPCWSTR pszText, int nChars)
{
    ULONG32 nBytes = static_cast<ULONG32>(nChars * sizeof(WCHAR));
    RVA rva = Append(pOut, &nBytes, sizeof(nBytes));
    const WCHAR wTerminator = L'\0';
    Append(pOut, pszText, nBytes);
    pOut->dwOffset = rva + sizeof(nBytes) + nBytes;
    Append(pOut, &wTerminator, sizeof(wTerminator));
    return rva;
}

MINIDUMP_LOCATION_DESCRIPTOR AppendList(DumpAppender* pOut, ULONG32 nCount, const void* pEntries, DWORD nEntryBytes)
{
    MINIDUMP_LOCATION_DESCRIPTOR location;
    location.Rva = Append(pOut, &nCount, sizeof(nCount));
    pOut->dwOffset = location.Rva + sizeof(nCount);
    Append(pOut, pEntries, nCount * nEntryBytes);
    location.DataSize = sizeof(nCount) + nCount * nEntryBytes;
    return location;
}

MINIDUMP_LOCATION_DESCRIPTOR AppendStream(DumpAppender* pOut, const void* pData, DWORD nBytes)
{
    MINIDUMP_LOCATION_DESCRIPTOR location;
    location.Rva = Append(pOut, pData, nBytes);
    location.DataSize = nBytes;
    return location;
}
