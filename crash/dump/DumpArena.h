// The working memory of the dump's own writer and of the mending of the platform's dump:
// address space reserved at install, each part committed only when first used at the
// fault. Nothing is taken from the heap, which may be locked or broken then.
#pragma once

#include <windows.h>

enum DumpArenaPart {
    kArenaProcessList,  // the system's process and thread list
    kArenaOwnDump,      // the own dump's threads, modules and streams
    kArenaPartCount,
    // The platform's dump read back, and what is added to it: in the own dump's part,
    // since one fault's dump is mended or written by the own writer, never both.
    kArenaMending = kArenaOwnDump
};

// At install. FALSE when the address space could not be reserved.
BOOL ReserveDumpArena();

// The part, committed; NULL when it can't be (nothing reserved, no memory).
void* CommitDumpArenaPart(DumpArenaPart part, SIZE_T* pnSize);
