/*
 * Replaces function pointers in the import tables of the running executable, searching by address
 * and not by name. It walks each imported DLL's table in the loaded image and compares the
 * resolved addresses.
 */
#include "ImportPatch.h"

namespace testsupport {

// pOriginal must be the address that the entries hold now. After a successful patch, the same call
// finds nothing and returns false.
bool PatchImport(void* pOriginal, void* pReplacement)
{
    BYTE* pBase = reinterpret_cast<BYTE*>(GetModuleHandleA(NULL));
    const IMAGE_NT_HEADERS32* pNt =
        reinterpret_cast<const IMAGE_NT_HEADERS32*>(pBase + reinterpret_cast<IMAGE_DOS_HEADER*>(pBase)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    bool bFound = false;
    for (const IMAGE_IMPORT_DESCRIPTOR* pDescriptor =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(pBase + imports.VirtualAddress);
         pDescriptor->Name; ++pDescriptor) {
        for (IMAGE_THUNK_DATA32* pThunk = reinterpret_cast<IMAGE_THUNK_DATA32*>(pBase + pDescriptor->FirstThunk);
             pThunk->u1.Function; ++pThunk) {
            if (reinterpret_cast<void*>(pThunk->u1.Function) != pOriginal)
                continue;
            DWORD dwOld = 0;
            VirtualProtect(&pThunk->u1.Function, sizeof(DWORD), PAGE_READWRITE, &dwOld);
            pThunk->u1.Function = reinterpret_cast<DWORD>(pReplacement);
            VirtualProtect(&pThunk->u1.Function, sizeof(DWORD), dwOld, &dwOld);
            // The search goes on after a hit, since several entries can hold the same address.
            bFound = true;
        }
    }
    return bFound;
}

}  // namespace testsupport
