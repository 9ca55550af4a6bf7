#include "ThreadSlot.h"

namespace {

// The thread information block's first 64 slots; later ones live in memory the platform
// allocates on their first use.
const DWORD kTebTlsSlots = 0xE10;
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

DWORD ReadThreadSlot(DWORD dwSlot)
{
    if (dwSlot >= kTebTlsSlotCount)
        return 0;
    DWORD dwValue;
    __asm__ volatile("movl %%fs:(%1), %0" : "=r"(dwValue) : "r"(kTebTlsSlots + 4 * dwSlot));
    return dwValue;
}

void WriteThreadSlot(DWORD dwSlot, DWORD dwValue)
{
    if (dwSlot >= kTebTlsSlotCount)
        return;
    __asm__ volatile("movl %0, %%fs:(%1)" ::"r"(dwValue), "r"(kTebTlsSlots + 4 * dwSlot) : "memory");
}
