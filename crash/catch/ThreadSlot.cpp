#include "ThreadSlot.h"

#include "ThreadBlock.h"

namespace {

// The thread information block's first 64 slots; later ones live in memory the platform
// allocates on their first use.
const DWORD kTebTlsSlotCount = 64;

}  // namespace

DWORD AllocThreadSlot()
{
    DWORD dwSlot = TlsAlloc();
    if (dwSlot != TLS_OUT_OF_INDEXES && dwSlot >= kTebTlsSlotCount) {
        TlsFree(dwSlot);
        return TLS_OUT_OF_INDEXES;
    }
    return dwSlot;
}

ULONG_PTR ReadThreadSlot(DWORD dwSlot)
{
    if (dwSlot >= kTebTlsSlotCount)
        return 0;
    return ReadThreadBlock(kTebTlsSlots + sizeof(ULONG_PTR) * dwSlot);
}

void WriteThreadSlot(DWORD dwSlot, ULONG_PTR dwValue)
{
    if (dwSlot >= kTebTlsSlotCount)
        return;
    WriteThreadBlock(kTebTlsSlots + sizeof(ULONG_PTR) * dwSlot, dwValue);
}
