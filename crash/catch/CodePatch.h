// A jump written over a function's first bytes, so that every call of it, from any
// module, comes to a function of ours instead; and the bytes put back.
#pragma once

#include <windows.h>

// A relative jump on x86; on x64 an indirect one through the address that follows it,
// since a program's image and the system's lie farther apart than 2 GiB.
#ifdef _WIN64
const int kCodePatchBytes = 14;
#else
const int kCodePatchBytes = 5;
#endif

struct CodePatch {
    BYTE* pEntry;       // NULL when not prepared
    BYTE original[kCodePatchBytes];
    BYTE jump[kCodePatchBytes];
};

// Reads the entry's bytes and makes the jump to pTarget. FALSE for a NULL entry.
BOOL PrepareCodePatch(CodePatch* pPatch, void* pEntry, const void* pTarget);

// Writes the jump, respectively the original bytes. FALSE when the code could not be written.
BOOL ApplyCodePatch(const CodePatch* pPatch);
BOOL RemoveCodePatch(const CodePatch* pPatch);
