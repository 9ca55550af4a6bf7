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

private:
    void** m_pSlot;
    void* m_pOriginal;
};

}  // namespace testsupport
