#include "DumpModules.h"

#include "ImageVersion.h"
#include "LoadedImages.h"

namespace {

struct ModuleCollection {
    DumpModule* pModules;
    int nMax;
    int nModules;
};

BOOL AddModule(void* pBase, DWORD nSize, LPCWSTR pszPath, int nPathChars, void* pContext)
{
    ModuleCollection* pCollection = static_cast<ModuleCollection*>(pContext);
    if (pCollection->nModules >= pCollection->nMax)
        return FALSE;
    DumpModule* pModule = &pCollection->pModules[pCollection->nModules];
    ZeroMemory(&pModule->facts, sizeof(pModule->facts));
    pModule->dwBase = reinterpret_cast<ULONG_PTR>(pBase);
    if (pBase == NULL || !ReadImageFacts(pBase, &pModule->facts))
        return TRUE;
    // The loader knows the size it mapped; a damaged header must not widen it.
    if (nSize != 0)
        pModule->facts.nSize = nSize;
    int nChars = pszPath == NULL ? 0 : nPathChars;
    if (nChars > kMaxModulePathChars - 1)
        nChars = kMaxModulePathChars - 1;
    if (nChars > 0)
        CopyMemory(pModule->szPath, pszPath, nChars * sizeof(WCHAR));
    pModule->szPath[nChars] = L'\0';
    pModule->nPathChars = nChars;
    pModule->nCodeViewBytes = ReadCodeViewRecord(pBase, pModule->codeView, kMaxCodeViewBytes);
    ReadImageFixedVersion(pBase, &pModule->version);
    ++pCollection->nModules;
    return TRUE;
}

}  // namespace

int CollectDumpModules(DumpModule* pModules, int nMax)
{
    ModuleCollection collection = {pModules, nMax, 0};
    VisitLoadedImages(AddModule, &collection);
    return collection.nModules;
}
