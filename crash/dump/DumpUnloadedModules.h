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
    ULONG_PTR dwBase;
    DWORD nSize;
    DWORD dwCheckSum;
    DWORD dwTimeStamp;
    int nNameChars;
    WCHAR szName[kUnloadedNameChars];
};

// At install.
void PrepareUnloadedModules();

// Fills at most nMax entries in the order of the loader's record (Wine keeps the first
// 64 unloads, Windows the last ones in a ring); the count, 0 when the platform keeps none.
int CollectUnloadedModules(DumpUnloadedModule* pModules, int nMax);
