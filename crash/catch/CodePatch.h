// A jump written over a function's first bytes, so that every call of it, from any
// module, comes to a function of ours instead; and the bytes put back.
#pragma once

#include <windows.h>

struct CodePatch {
    BYTE* pEntry;       // NULL when not prepared
    BYTE original[5];
    BYTE jump[5];
};

// Reads the entry's bytes and makes the jump to pTarget. FALSE for a NULL entry.
BOOL PrepareCodePatch(CodePatch* pPatch, void* pEntry, const void* pTarget);

// Writes the jump, respectively the original bytes. FALSE when the code could not be written.
BOOL ApplyCodePatch(const CodePatch* pPatch);
BOOL RemoveCodePatch(const CodePatch* pPatch);
