#include "CodePatch.h"

namespace {

#ifndef _WIN64
const BYTE kJumpRel32 = 0xE9;
#endif

BOOL WriteCode(BYTE* pEntry, const BYTE* pBytes)
{
    DWORD dwOldProtect;
    if (!VirtualProtect(pEntry, sizeof(CodePatch::jump), PAGE_EXECUTE_READWRITE, &dwOldProtect))
        return FALSE;
    for (size_t i = 0; i < sizeof(CodePatch::jump); ++i)
        pEntry[i] = pBytes[i];
    DWORD dwIgnored;
    VirtualProtect(pEntry, sizeof(CodePatch::jump), dwOldProtect, &dwIgnored);
    FlushInstructionCache(GetCurrentProcess(), pEntry, sizeof(CodePatch::jump));
    return TRUE;
}

}  // namespace

BOOL PrepareCodePatch(CodePatch* pPatch, void* pEntry, const void* pTarget)
{
    pPatch->pEntry = static_cast<BYTE*>(pEntry);
    if (pEntry == NULL)
        return FALSE;
    for (size_t i = 0; i < sizeof(pPatch->original); ++i)
        pPatch->original[i] = pPatch->pEntry[i];
#ifdef _WIN64
    // jmp qword ptr [rip+0], then the target.
    const BYTE kJumpIndirect[6] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
    for (int i = 0; i < 6; ++i)
        pPatch->jump[i] = kJumpIndirect[i];
    ULONG_PTR nTarget = reinterpret_cast<ULONG_PTR>(pTarget);
    for (int i = 0; i < 8; ++i)
        pPatch->jump[6 + i] = static_cast<BYTE>(nTarget >> (8 * i));
#else
    DWORD dwDistance = reinterpret_cast<DWORD>(pTarget) - (reinterpret_cast<DWORD>(pEntry) + sizeof(pPatch->jump));
    pPatch->jump[0] = kJumpRel32;
    for (int i = 0; i < 4; ++i)
        pPatch->jump[1 + i] = static_cast<BYTE>(dwDistance >> (8 * i));
#endif
    return TRUE;
}

BOOL ApplyCodePatch(const CodePatch* pPatch)
{
    return pPatch->pEntry != NULL && WriteCode(pPatch->pEntry, pPatch->jump);
}

BOOL RemoveCodePatch(const CodePatch* pPatch)
{
    return pPatch->pEntry != NULL && WriteCode(pPatch->pEntry, pPatch->original);
}
