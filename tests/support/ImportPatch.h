// Points entries of the program's own import table at replacements, so that a test
// program or a benchmark sees the calls that its statically linked code makes to a
// system DLL (the crash library's calls among them).
#pragma once

#include <windows.h>

namespace testsupport {

// Points every import-table entry of the executable that holds pOriginal at
// pReplacement. FALSE when there is none.
bool PatchImport(void* pOriginal, void* pReplacement);

// Looks pszName up in hModule, keeps the original in *ppfnOriginal and patches it.
template <class Fn>
bool HookImport(HMODULE hModule, const char* pszName, Fn* ppfnOriginal, Fn pfnReplacement)
{
    *ppfnOriginal = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
    return *ppfnOriginal != NULL &&
           PatchImport(reinterpret_cast<void*>(*ppfnOriginal), reinterpret_cast<void*>(pfnReplacement));
}

}  // namespace testsupport
