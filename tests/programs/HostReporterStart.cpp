#include "HostReporterStart.h"

#include <windows.h>

#include "FaultInstructions.h"
#include "HostRecords.h"

namespace {

const LONG kNotImplemented = static_cast<LONG>(0xC0000002);

BYTE* g_pEntry;
BYTE g_savedEntry[5];

void WriteEntry(const BYTE* pBytes)
{
    DWORD dwOldProtection = 0;
    VirtualProtect(g_pEntry, sizeof(g_savedEntry), PAGE_EXECUTE_READWRITE, &dwOldProtection);
    CopyMemory(g_pEntry, pBytes, sizeof(g_savedEntry));
    VirtualProtect(g_pEntry, sizeof(g_savedEntry), dwOldProtection, &dwOldProtection);
    FlushInstructionCache(GetCurrentProcess(), g_pEntry, sizeof(g_savedEntry));
}

// Refuses the first call and puts the platform's own code back for the fallback, which
// makes its process through the same call.
LONG NTAPI RefusingNtCreateUserProcess(PHANDLE, PHANDLE, ACCESS_MASK, ACCESS_MASK, PVOID, PVOID, ULONG, ULONG, PVOID,
                                       PVOID, PVOID)
{
    WriteEntry(g_savedEntry);
    return kNotImplemented;
}

}  // namespace

void FaultWithPreparedStartRefused()
{
    g_pEntry = reinterpret_cast<BYTE*>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtCreateUserProcess")));
    if (g_pEntry == NULL) {
        RecordEvent("the process creation was not found");
        return;
    }
    CopyMemory(g_savedEntry, g_pEntry, sizeof(g_savedEntry));
    BYTE jump[sizeof(g_savedEntry)] = {0xE9};  // jmp rel32
    LONG nDistance = static_cast<LONG>(reinterpret_cast<BYTE*>(&RefusingNtCreateUserProcess) - (g_pEntry + 5));
    CopyMemory(jump + 1, &nDistance, sizeof(nDistance));
    WriteEntry(jump);
    WriteThroughPointer(NULL);
}
