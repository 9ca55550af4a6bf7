#include "AddressReserve.h"

namespace {

// Wine's dbghelp asserts with about 32 MB left and fails with less; given back 128 MB it
// still failed here, 256 MB let it write the dump. Address space only: nothing is committed.
const SIZE_T kReserveSize = 256 * 1024 * 1024;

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
