#include "CodeWindow.h"

#include "DumpThreads.h"

namespace {

// The unit of readability: a run that can't start on one page may start on the next.
const DWORD kPageBytes = 4096;

}  // namespace

BOOL IsReadableRange(ULONG_PTR dwStart, DWORD nBytes)
{
    return nBytes > 0 && dwStart + nBytes > dwStart && ReadableBytesFrom(dwStart, nBytes) == nBytes;
}

BOOL FindCodeWindow(ULONG_PTR dwAddress, ULONG_PTR* pdwStart, DWORD* pnBytes)
{
    const DWORD kHalf = kCodeWindowBytes / 2;
    DWORD nAfter = ReadableBytesFrom(dwAddress, kCodeWindowBytes - kHalf);
    if (nAfter == 0)
        return FALSE;
    ULONG_PTR dwStart = dwAddress > kHalf ? dwAddress - kHalf : 0;
    while (dwStart < dwAddress && !IsReadableRange(dwStart, static_cast<DWORD>(dwAddress - dwStart)))
        dwStart = (dwStart | (kPageBytes - 1)) + 1;
    if (dwStart > dwAddress)
        dwStart = dwAddress;
    *pdwStart = dwStart;
    *pnBytes = static_cast<DWORD>(dwAddress - dwStart) + nAfter;
    return TRUE;
}
