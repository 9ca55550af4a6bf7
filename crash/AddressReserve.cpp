#include "AddressReserve.h"

namespace {

// Wine's dbghelp asserts with about 32 MB left and fails with less; the reporter's start
// needs a few MB of its own.
const SIZE_T kReserveSize = 64 * 1024 * 1024;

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
