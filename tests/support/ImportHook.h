// Points an entry of this program's import address table at a replacement while the
// object lives. For the few cases the platform cannot produce on demand: a refused
// version query, a beep that a test cannot hear. Code linked into the program calls
// through these entries; a system DLL's own calls do not.
#pragma once

#include <windows.h>

namespace testsupport {

class ImportHook
{
public:
    ImportHook(LPCSTR pszDll, LPCSTR pszFunction, void* pReplacement);
    ~ImportHook();
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    // False when the program imports no such function.
    bool Installed() const { return m_pSlot != nullptr; }
    // What the entry held before: the function to call on from the replacement.
    void* Original() const { return m_pOriginal; }

private:
    void** m_pSlot;
    void* m_pOriginal;
};

// Points the entry at the replacement for the rest of the process (the hook is never
// undone) and returns what it held, or null when the program imports no such function.
template <class Fn>
Fn HookImportForGood(LPCSTR pszDll, LPCSTR pszFunction, Fn pfnReplacement)
{
    ImportHook* pHook = new ImportHook(pszDll, pszFunction, reinterpret_cast<void*>(pfnReplacement));
    return reinterpret_cast<Fn>(pHook->Original());
}

}  // namespace testsupport
