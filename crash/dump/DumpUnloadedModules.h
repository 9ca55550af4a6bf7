// The modules the process has unloaded, for the own dump: the loader's own record of its
// last unloads (RtlGetUnloadEventTraceEx), with each one's base, size, check sum, time
// stamp and name. The call is looked up at install: the lookup takes the loader's lock.
#pragma once

#include <windows.h>

// The loader keeps 64 on the releases seen; more are not asked for.
const int kMaxUnloadedModules = 64;
// The loader keeps 32 chars of each name.
const int kUnloadedNameChars = 32;

struct DumpUnloadedModule {
    DWORD dwBase;
    DWORD nSize;
    DWORD dwCheckSum;
    DWORD dwTimeStamp;
    DWORD dwSequence;
    int nNameChars;
    WCHAR szName[kUnloadedNameChars];
};

// At install.
void PrepareUnloadedModules();

// Fills at most nMax entries, the earliest unload first; the count (0 when the platform
// keeps no record).
int CollectUnloadedModules(DumpUnloadedModule* pModules, int nMax);
