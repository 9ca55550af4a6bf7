// Ways of dying that a 64-bit process can't be put through under Wine 8 here: the dump
// tables skip them in the x64 tree with these reasons.
#pragma once

// Seen here: the process ends at once with status 0, and no handler of ours runs.
const char kX64OverflowEndsProcess[] = "Wine 8 ends a 64-bit process whose stack overflows, before any handler runs";
// In 1 GB steps Linux's limit on a process's mappings (about 65530) comes long before the
// end of 128 TB; in larger ones Wine ends the process, status 0, before any handler runs.
const char kX64SpaceNotUsedUp[] = "a 64-bit process's address space can't be used up under Wine with handlers still run";
// The broken heap's fill reaches the platform's list of vectored handlers, which lives on
// the process heap: the dispatcher then calls a wild handler for every exception, each
// fault nests inside the one before until the stack is gone, and Wine ends the process
// (or, where the fill lands elsewhere, its heap asserts, 0x80000101, and it may hang).
// Nothing is written: the catching path's to settle.
const char kX64HeapAssertionHangs[] =
    "on x64 the broken heap takes the platform's vectored-handler list with it: no report, or a hang";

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
