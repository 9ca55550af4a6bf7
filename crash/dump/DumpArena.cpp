#include "DumpArena.h"

namespace {

// The process list holds every process of the system with its threads; the own dump
// holds up to kMaxDumpThreads contexts and kMaxDumpModules names, versions and CodeView
// records (about 2 MB of its 3).
const SIZE_T kPartSizes[kArenaPartCount] = {512 * 1024, 3 * 1024 * 1024, 1024 * 1024};

BYTE* g_pArena;

SIZE_T PartOffset(DumpArenaPart part)
{
    SIZE_T nOffset = 0;
    for (int i = 0; i < part; ++i)
        nOffset += kPartSizes[i];
    return nOffset;
}

}  // namespace

BOOL ReserveDumpArena()
{
    if (g_pArena == NULL)
        g_pArena = static_cast<BYTE*>(VirtualAlloc(NULL, PartOffset(kArenaPartCount), MEM_RESERVE, PAGE_NOACCESS));
    return g_pArena != NULL;
}

void* CommitDumpArenaPart(DumpArenaPart part, SIZE_T* pnSize)
{
    *pnSize = 0;
    if (g_pArena == NULL)
        return NULL;
    void* pPart = VirtualAlloc(g_pArena + PartOffset(part), kPartSizes[part], MEM_COMMIT, PAGE_READWRITE);
    if (pPart != NULL)
        *pnSize = kPartSizes[part];
    return pPart;
}
