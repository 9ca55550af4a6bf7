// Ways of dying that a 64-bit process can't be put through under Wine 8 here: the dump
// tables skip them in the x64 tree with these reasons.
#pragma once

// Seen here: the process ends at once with status 0, and no handler of ours runs.
const char kX64OverflowEndsProcess[] = "Wine 8 ends a 64-bit process whose stack overflows, before any handler runs";
// In 1 GB steps Linux's limit on a process's mappings (about 65530) comes long before the
// end of 128 TB; in larger ones Wine ends the process, status 0, before any handler runs.
const char kX64SpaceNotUsedUp[] = "a 64-bit process's address space can't be used up under Wine with handlers still run";
// After the dump, the reporter's start on the broken heap makes Wine's x64 heap assert
// (0x80000101) where the x86 one faults; that assertion reaches the process's outer
// handlers, and by the heap's layout the process then hangs: the catching path's to settle.
const char kX64HeapAssertionHangs[] = "on x64 Wine's heap asserts in the reporter's start, and the process may hang";

// The reason, in the x64 tree, when the case can't hold there; NULL otherwise.
inline const char* NotOnThisTree(const char* pszNotOnX64)
{
#ifdef _WIN64
    return pszNotOnX64;
#else
    static_cast<void>(pszNotOnX64);
    return nullptr;
#endif
}
