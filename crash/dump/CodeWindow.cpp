#include "CodeWindow.h"

#include "DumpThreads.h"

namespace {

// The unit of readability: a run that can't start on one page may start on the next.
const DWORD kPageBytes = 4096;

}  // namespace

BOOL IsReadableRange(DWORD dwStart, DWORD nBytes)
{
    return nBytes > 0 && dwStart + nBytes > dwStart && ReadableBytesFrom(dwStart, nBytes) == nBytes;
}

BOOL FindCodeWindow(DWORD dwAddress, DWORD* pdwStart, DWORD* pnBytes)
{
    const DWORD kHalf = kCodeWindowBytes / 2;
    DWORD nAfter = ReadableBytesFrom(dwAddress, kCodeWindowBytes - kHalf);
    if (nAfter == 0)
        return FALSE;
    DWORD dwStart = dwAddress > kHalf ? dwAddress - kHalf : 0;
    while (dwStart < dwAddress && !IsReadableRange(dwStart, dwAddress - dwStart))
        dwStart = (dwStart | (kPageBytes - 1)) + 1;
    if (dwStart > dwAddress)
        dwStart = dwAddress;
    *pdwStart = dwStart;
    *pnBytes = dwAddress - dwStart + nAfter;
    return TRUE;
}
