#include "AddressReserve.h"

namespace {

// For the platform's calls after the report (the reporter's start among them). The own
// dump has its memory reserved apart. Address space only: nothing is committed. Small:
// under Wine the crash path ends whole with none at all in a used-up address space (the
// program's reservations go in 64 KB steps, and Wine's own mappings find the pages
// between them), and what is reserved here is taken from every program at install.
const SIZE_T kReserveSize = 512 * 1024;

// Wine's dbghelp, given back 128 MB in an exhausted address space, still failed here;
// with 256 MB it wrote the dump. It loads every module's debug information.
const SIZE_T kPlatformDumpRoom = 256 * 1024 * 1024;

void* g_pReserve;

}  // namespace

BOOL KeepAddressReserve()
{
    if (g_pReserve == NULL)
        g_pReserve = VirtualAlloc(NULL, kReserveSize, MEM_RESERVE, PAGE_NOACCESS);
    return g_pReserve != NULL;
}

void GiveBackAddressReserve()
{
    void* pReserve = InterlockedExchangePointer(&g_pReserve, NULL);
    if (pReserve != NULL)
        VirtualFree(pReserve, 0, MEM_RELEASE);
}

BOOL IsRoomForPlatformDump()
{
    SIZE_T nFree = 0;
    BYTE* pAddress = reinterpret_cast<BYTE*>(0x10000);
    MEMORY_BASIC_INFORMATION memory;
    while (nFree < kPlatformDumpRoom && VirtualQuery(pAddress, &memory, sizeof(memory)) == sizeof(memory)) {
        if (memory.State == MEM_FREE)
            nFree += memory.RegionSize;
        BYTE* pNext = static_cast<BYTE*>(memory.BaseAddress) + memory.RegionSize;
        if (pNext <= pAddress)
            break;
        pAddress = pNext;
    }
    return nFree >= kPlatformDumpRoom;
}
