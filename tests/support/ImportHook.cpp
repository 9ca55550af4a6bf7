/*
 * Finds the import address table slot of a named function by walking the program's own loaded
 * image, and swaps the pointer in it. The constructor saves the old pointer and writes the
 * replacement; the destructor writes the old one back. Two hooks on one slot must therefore be
 * destroyed in reverse order, or the older replacement comes back.
 */
#include "ImportHook.h"

#include <string.h>

namespace testsupport {
namespace {

// The import address table slot of dll!function in this program's own image.
void** FindImportSlot(LPCSTR pszDll, LPCSTR pszFunction)
{
    BYTE* pBase = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* pNt = reinterpret_cast<IMAGE_NT_HEADERS*>(pBase + reinterpret_cast<IMAGE_DOS_HEADER*>(pBase)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* pImport = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(pBase + imports.VirtualAddress); pImport->Name;
         ++pImport) {
        if (lstrcmpiA(reinterpret_cast<char*>(pBase + pImport->Name), pszDll) != 0)
            continue;
        // Two arrays run in parallel: the first still holds the names, while the loader has
        // overwritten the second with addresses. Both pointers must advance together.
        auto* pName = reinterpret_cast<IMAGE_THUNK_DATA*>(pBase + pImport->OriginalFirstThunk);
        auto* pSlot = reinterpret_cast<IMAGE_THUNK_DATA*>(pBase + pImport->FirstThunk);
        for (; pName->u1.AddressOfData != 0; ++pName, ++pSlot) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(pName->u1.Ordinal))
                continue;
            auto* pByName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(pBase + pName->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char*>(pByName->Name), pszFunction) == 0)
                return reinterpret_cast<void**>(&pSlot->u1.Function);
        }
    }
    return nullptr;
}

// The slot may lie on a read-only page, so it is made writable for the store and then given its
// former protection.
void WriteSlot(void** pSlot, void* pValue)
{
    DWORD dwOld = 0;
    VirtualProtect(pSlot, sizeof(void*), PAGE_READWRITE, &dwOld);
    *pSlot = pValue;
    VirtualProtect(pSlot, sizeof(void*), dwOld, &dwOld);
}

}  // namespace

ImportHook::ImportHook(LPCSTR pszDll, LPCSTR pszFunction, void* pReplacement)
    : m_pSlot(FindImportSlot(pszDll, pszFunction)), m_pOriginal(nullptr)
{
    // Without a slot nothing is written, and Original() stays null.
    if (m_pSlot != nullptr) {
        m_pOriginal = *m_pSlot;
        WriteSlot(m_pSlot, pReplacement);
    }
}

ImportHook::~ImportHook()
{
    if (m_pSlot != nullptr)
        WriteSlot(m_pSlot, m_pOriginal);
}

}  // namespace testsupport
