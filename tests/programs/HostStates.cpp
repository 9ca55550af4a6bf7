#include "HostStates.h"

#include "FaultInstructions.h"
#include "HostDeaths.h"
#include "HostDumpStates.h"
#include "HostRecords.h"
#include "ImportHook.h"
#include "LoaderLockFixture.h"

#include <windows.h>

#include <dbghelp.h>
#include <string.h>

namespace {

const int kMaxHeaps = 256;

HANDLE g_hStateHolds;  // manual reset: the holding thread has what it holds
bool g_bFaultAtExit;

__attribute__((noreturn)) void HoldForEver()
{
    for (;;)
        Sleep(INFINITE);
}

DWORD WINAPI HoldProcessHeapLock(LPVOID)
{
    HeapLock(GetProcessHeap());
    SetEvent(g_hStateHolds);
    HoldForEver();
}

DWORD WINAPI HoldEveryHeapLock(LPVOID)
{
    HANDLE heaps[kMaxHeaps];
    DWORD nHeaps = GetProcessHeaps(kMaxHeaps, heaps);
    for (DWORD i = 0; i < nHeaps && i < kMaxHeaps; ++i)
        HeapLock(heaps[i]);
    SetEvent(g_hStateHolds);
    HoldForEver();
}

// The fixture's DllMain signals the named event and never returns; the load returns
// only when the fixture is missing or refused to load.
DWORD WINAPI LoadNeverEndingFixture(LPVOID)
{
    LoadLibraryA("LoaderLockFixture.dll");
    return 0;
}

DWORD WINAPI HoldPebLock(LPVOID)
{
    typedef void(NTAPI * AcquirePebLockFn)();
    AcquirePebLockFn pfnAcquire = reinterpret_cast<AcquirePebLockFn>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlAcquirePebLock"));
    if (pfnAcquire == NULL)
        return 0;
    pfnAcquire();
    SetEvent(g_hStateHolds);
    HoldForEver();
}

// Records the fault first (the records allocate), then starts the holder and faults
// once it holds. When the holder ends without holding, says so and returns: the host
// then ends as without a fault, and no test waits for a hang.
void FaultOnceHeld(LPTHREAD_START_ROUTINE pfnHold, HANDLE hHolds)
{
    RecordFaultingThread();
    RecordFault(WriteThroughPointerFault, 16);
    g_hStateHolds = hHolds;
    HANDLE waits[2] = {hHolds, CreateThread(NULL, 0, pfnHold, NULL, 0, NULL)};
    if (waits[1] == NULL || WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        RecordEvent("the state was not reached");
        return;
    }
    WriteThroughPointer(NULL);
}

void FaultOnceHeld(LPTHREAD_START_ROUTINE pfnHold)
{
    FaultOnceHeld(pfnHold, CreateEventA(NULL, TRUE, FALSE, NULL));
}

void Fault()
{
    RecordFaultingThread();
    RecordFault(WriteThroughPointerFault, 16);
    WriteThroughPointer(NULL);
}

BOOL WINAPI FaultingMiniDumpWriteDump(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                      PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION)
{
    WriteThroughPointer(NULL);
    return FALSE;
}

BOOL WINAPI HangingMiniDumpWriteDump(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                     PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION)
{
    HoldForEver();
}

// A dump slowed down as a loaded machine slows it: it keeps the processor busy past the
// dump's first bound, then writes the dump.
const DWORD kSlowDumpBusyMs = 12000;
decltype(&MiniDumpWriteDump) g_pfnMiniDumpWriteDump;

BOOL WINAPI SlowMiniDumpWriteDump(HANDLE hProcess, DWORD dwProcessId, HANDLE hFile, MINIDUMP_TYPE type,
                                  PMINIDUMP_EXCEPTION_INFORMATION pException, PMINIDUMP_USER_STREAM_INFORMATION pUser,
                                  PMINIDUMP_CALLBACK_INFORMATION pCallback)
{
    DWORD dwStart = GetTickCount();
    volatile DWORD dwSpins = 0;
    while (GetTickCount() - dwStart < kSlowDumpBusyMs)
        ++dwSpins;
    return g_pfnMiniDumpWriteDump(hProcess, dwProcessId, hFile, type, pException, pUser, pCallback);
}

BOOL WINAPI FaultingCreateProcessW(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                                   LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION)
{
    WriteThroughPointer(NULL);
    return FALSE;
}

LONG NTAPI FaultingNtCreateUserProcess(PHANDLE, PHANDLE, ACCESS_MASK, ACCESS_MASK, PVOID, PVOID, ULONG, ULONG, PVOID,
                                       PVOID, PVOID)
{
    WriteThroughPointer(NULL);
    return 0;
}

HANDLE g_hMonitorMutex;

// The mutex may be there already: every program that traced made it.
DWORD WINAPI HoldMonitorMutex(LPVOID)
{
    g_hMonitorMutex = CreateMutexA(NULL, FALSE, "DBWinMutex");
    DWORD dwWait = g_hMonitorMutex ? WaitForSingleObject(g_hMonitorMutex, 10000) : WAIT_FAILED;
    if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED)
        return 1;
    SetEvent(g_hStateHolds);
    HoldForEver();
}

// The text report's pieces; the fifth lies in the system section, outside every guard of
// the report's own.
const int kFormattingCallToBreak = 5;
LONG g_nFormattingCalls;
decltype(&wvsprintfA) g_pfnWvsprintfA;
bool g_bHangInsteadOfFault;

int WINAPI BreakingWvsprintfA(LPSTR pszBuffer, LPCSTR pszFormat, va_list args)
{
    if (InterlockedIncrement(&g_nFormattingCalls) == kFormattingCallToBreak) {
        if (g_bHangInsteadOfFault)
            HoldForEver();
        WriteThroughPointer(NULL);
    }
    return g_pfnWvsprintfA(pszBuffer, pszFormat, args);
}

// A hook the program can't place (the function not imported) would turn the case into a
// plain fault: it says so instead of faulting.
template <class Fn>
bool Hook(LPCSTR pszDll, LPCSTR pszFunction, Fn pfnReplacement)
{
    if (testsupport::HookImportForGood(pszDll, pszFunction, pfnReplacement) != nullptr)
        return true;
    RecordEvent("the import was not found");
    return false;
}

}  // namespace

void FaultWithHeapLocked()
{
    FaultOnceHeld(HoldProcessHeapLock);
}

void FaultWithAllHeapsLocked()
{
    FaultOnceHeld(HoldEveryHeapLock);
}

void FaultInLoaderLock()
{
    char szName[64];
    wsprintfA(szName, LOADER_LOCK_EVENT_FORMAT, GetCurrentProcessId());
    FaultOnceHeld(LoadNeverEndingFixture, CreateEventA(NULL, TRUE, FALSE, szName));
}

void FaultWithPebLocked()
{
    FaultOnceHeld(HoldPebLock);
}

void FaultOnBrokenProcessHeap()
{
    RecordFaultingThread();
    RecordFault(WriteThroughPointerFault, 16);
    char* pBlock = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 16));
    // A fill from the block to the end of its committed region: every block and free
    // entry after it, whatever the heap's layout. Wine 8's heap steps over zeroed blocks
    // to fresh memory and goes on working; over this fill its next allocation faults.
    // The text report allocates nothing and still completes; the dump and CreateProcessW
    // fault inside the heap.
    MEMORY_BASIC_INFORMATION memory;
    if (pBlock == NULL || VirtualQuery(pBlock, &memory, sizeof(memory)) != sizeof(memory)) {
        RecordEvent("the heap was not reached");
        return;
    }
    memset(pBlock, 0x5a, static_cast<char*>(memory.BaseAddress) + memory.RegionSize - pBlock);
    WriteThroughPointer(NULL);
}

void FaultThenFaultAtExit()
{
    g_bFaultAtExit = true;
    Fault();
}

void FaultAtExitWhenArmed()
{
    if (g_bFaultAtExit)
        WriteThroughPointer(NULL);
}

void FaultWithDumpFaulting()
{
    if (Hook("dbghelp.dll", "MiniDumpWriteDump", &FaultingMiniDumpWriteDump))
        Fault();
}

void FaultWithDumpHanging()
{
    if (Hook("dbghelp.dll", "MiniDumpWriteDump", &HangingMiniDumpWriteDump))
        Fault();
}

void FaultWithDumpSlow()
{
    g_pfnMiniDumpWriteDump = testsupport::HookImportForGood("dbghelp.dll", "MiniDumpWriteDump", &SlowMiniDumpWriteDump);
    if (g_pfnMiniDumpWriteDump == nullptr) {
        RecordEvent("the import was not found");
        return;
    }
    Fault();
}

namespace {

// The library makes the reporter's process with ntdll's NtCreateUserProcess, looked up
// at install, and with CreateProcessW where the platform has no such call: both fault.
// The first is not imported, so its code is made to jump to the faulting one.
bool MakeProcessCreationFault()
{
    BYTE* pEntry = reinterpret_cast<BYTE*>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtCreateUserProcess")));
    DWORD dwOldProtection = 0;
    if (pEntry == NULL || !VirtualProtect(pEntry, 5, PAGE_EXECUTE_READWRITE, &dwOldProtection)) {
        RecordEvent("the process creation was not found");
        return false;
    }
    pEntry[0] = 0xE9;  // jmp rel32
    LONG nDistance = static_cast<LONG>(reinterpret_cast<BYTE*>(&FaultingNtCreateUserProcess) - (pEntry + 5));
    CopyMemory(pEntry + 1, &nDistance, sizeof(nDistance));
    VirtualProtect(pEntry, 5, dwOldProtection, &dwOldProtection);
    FlushInstructionCache(GetCurrentProcess(), pEntry, 5);
    return true;
}

}  // namespace

void FaultWithReporterStartFaulting()
{
    if (Hook("kernel32.dll", "CreateProcessW", &FaultingCreateProcessW) && MakeProcessCreationFault())
        Fault();
}

void OverflowWithDumpFaulting()
{
    if (Hook("dbghelp.dll", "MiniDumpWriteDump", &FaultingMiniDumpWriteDump))
        DieOfStackOverflow();
}

bool MakeMonitorObjects(BOOL bBufferReady)
{
    HANDLE hBuffer = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 4096, "DBWIN_BUFFER");
    HANDLE hBufferReady = CreateEventA(NULL, FALSE, bBufferReady, "DBWIN_BUFFER_READY");
    HANDLE hDataReady = CreateEventA(NULL, FALSE, FALSE, "DBWIN_DATA_READY");
    if (hBuffer == NULL || hBufferReady == NULL || hDataReady == NULL) {
        RecordEvent("the monitor's objects were not made");
        return false;
    }
    return true;
}

void FaultWithMonitorStuck()
{
    if (MakeMonitorObjects(TRUE))
        FaultOnceHeld(HoldMonitorMutex);
}

void FaultWithMonitorNeverReady()
{
    if (MakeMonitorObjects(FALSE))
        Fault();
}

void FaultWithTextFaulting()
{
    g_pfnWvsprintfA = testsupport::HookImportForGood("user32.dll", "wvsprintfA", &BreakingWvsprintfA);
    if (g_pfnWvsprintfA == nullptr) {
        RecordEvent("the import was not found");
        return;
    }
    Fault();
}

void FaultWithTextHanging()
{
    g_bHangInsteadOfFault = true;
    FaultWithTextFaulting();
}

void FaultInConstructorWhenAsked()
{
    const char* p = GetCommandLineA();
    if (*p == '"') {
        p = strchr(p + 1, '"');
        p = p ? p + 1 : "";
    } else {
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    const char kCase[] = "ctorfault";
    if (strncmp(p, kCase, sizeof(kCase) - 1) != 0 || (p[sizeof(kCase) - 1] != '\0' && p[sizeof(kCase) - 1] != ' '))
        return;
    InitHostRecords();
    WriteOwnDumpTooWhenAsked(p + sizeof(kCase) - 1);
    Fault();
}
