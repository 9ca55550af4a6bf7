#include "DumpUnloadedModules.h"

#include "SehGuard.h"

namespace {

// RTL_UNLOAD_EVENT_TRACE's fields as far as the name; the platform's entry may be
// longer (Windows adds the version), which the size it gives covers.
struct UnloadEvent {
    void* pBase;
    SIZE_T nSize;
    ULONG dwSequence;
    ULONG dwTimeStamp;
    ULONG dwCheckSum;
    WCHAR szName[kUnloadedNameChars];
};

typedef void(NTAPI* UnloadTraceFn)(ULONG** ppnElementSize, ULONG** ppnElementCount, void** ppTrace);

UnloadTraceFn g_pfnUnloadTrace;

void CopyEvent(const UnloadEvent& event, DumpUnloadedModule* pModule)
{
    pModule->dwBase = reinterpret_cast<ULONG_PTR>(event.pBase);
    pModule->nSize = static_cast<DWORD>(event.nSize);
    pModule->dwCheckSum = event.dwCheckSum;
    pModule->dwTimeStamp = event.dwTimeStamp;
    int nChars = 0;
    while (nChars < kUnloadedNameChars && event.szName[nChars] != L'\0') {
        pModule->szName[nChars] = event.szName[nChars];
        ++nChars;
    }
    pModule->nNameChars = nChars;
}

int CopyEvents(DumpUnloadedModule* pModules, int nMax)
{
    ULONG* pnElementSize = NULL;
    ULONG* pnElementCount = NULL;
    void* pTrace = NULL;
    g_pfnUnloadTrace(&pnElementSize, &pnElementCount, &pTrace);
    if (pnElementSize == NULL || pnElementCount == NULL || pTrace == NULL || *pnElementSize < sizeof(UnloadEvent))
        return 0;
    const BYTE* pEvents = *static_cast<BYTE* const*>(pTrace);
    const ULONG nElementSize = *pnElementSize;
    ULONG nCount = *pnElementCount;
    if (pEvents == NULL)
        return 0;
    if (nCount > static_cast<ULONG>(nMax))
        nCount = nMax;
    int nModules = 0;
    for (ULONG i = 0; i < nCount; ++i) {
        const UnloadEvent& event = *reinterpret_cast<const UnloadEvent*>(pEvents + i * nElementSize);
        if (event.pBase != NULL)
            CopyEvent(event, &pModules[nModules++]);
    }
    return nModules;
}

}  // namespace

void PrepareUnloadedModules()
{
    HMODULE hNtdll = GetModuleHandleA("ntdll.dll");
    if (hNtdll != NULL && g_pfnUnloadTrace == NULL)
        g_pfnUnloadTrace = reinterpret_cast<UnloadTraceFn>(
            reinterpret_cast<void*>(GetProcAddress(hNtdll, "RtlGetUnloadEventTraceEx")));
}

int CollectUnloadedModules(DumpUnloadedModule* pModules, int nMax)
{
    if (g_pfnUnloadTrace == NULL || nMax <= 0)
        return 0;
    int nModules = 0;
    // The loader's memory, changed by an unload meanwhile: a fault gives none.
    SehTryExcept([&] { nModules = CopyEvents(pModules, nMax); }, SehAcceptAll, [&] { nModules = 0; });
    return nModules;
}
