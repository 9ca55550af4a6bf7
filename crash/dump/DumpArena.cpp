#include "DumpArena.h"

namespace {

// Every process of the system with its threads.
const SIZE_T kProcessListBytes = 512 * 1024;
// The own dump's kMaxDumpThreads contexts and kMaxDumpModules names, versions and CodeView
// records take about 2.0 MB (2.1 MB on x64, whose contexts are larger); the rest is room
// for more of its streams. Reserved only, as all of
// the arena: its address space is what a program gives up at install.
const SIZE_T kOwnDumpBytes = 2560 * 1024;
const SIZE_T kPartSizes[kArenaPartCount] = {kProcessListBytes, kOwnDumpBytes};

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
