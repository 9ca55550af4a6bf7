#include "LoadedImages.h"

#include "SehGuard.h"

#include <winternl.h>

namespace {

const PEB* CurrentPeb()
{
    const PEB* pPeb = NULL;
    __asm__("movl %%fs:0x30, %0" : "=r"(pPeb));
    return pPeb;
}

// The executable's base: the PEB's ImageBaseAddress.
const void* ExecutableBase(const PEB* pPeb)
{
    return reinterpret_cast<const void* const*>(pPeb)[2];
}

BOOL CopyEntryPath(const UNICODE_STRING& name, LPSTR pszPath, int nSize)
{
    int nChars = name.Length / sizeof(WCHAR);
    if (name.Buffer == NULL || nChars <= 0 || nSize <= 0)
        return FALSE;
    int nBytes = WideCharToMultiByte(CP_ACP, 0, name.Buffer, nChars, pszPath, nSize - 1, NULL, NULL);
    if (nBytes <= 0)
        return FALSE;
    pszPath[nBytes] = '\0';
    return TRUE;
}

BOOL FindPath(const void* pBase, LPSTR pszPath, int nSize)
{
    const PEB* pPeb = CurrentPeb();
    if (pBase == NULL)
        pBase = ExecutableBase(pPeb);
    const LIST_ENTRY* pHead = &pPeb->Ldr->InMemoryOrderModuleList;
    // A broken list must not loop for ever.
    int nLeft = 4096;
    for (const LIST_ENTRY* pLink = pHead->Flink; pLink != pHead && nLeft-- > 0; pLink = pLink->Flink) {
        const LDR_DATA_TABLE_ENTRY* pEntry = CONTAINING_RECORD(pLink, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
        if (pEntry->DllBase == pBase)
            return CopyEntryPath(pEntry->FullDllName, pszPath, nSize);
    }
    return FALSE;
}

}  // namespace

BOOL GetLoadedImagePath(const void* pBase, LPSTR pszPath, int nSize)
{
    if (nSize <= 0)
        return FALSE;
    pszPath[0] = '\0';
    BOOL bFound = FALSE;
    SehTryExcept([&] { bFound = FindPath(pBase, pszPath, nSize); }, SehAcceptAll, [&] { bFound = FALSE; });
    if (!bFound)
        pszPath[0] = '\0';
    return bFound;
}
