#include "HostDumpStates.h"

#include "FaultInstructions.h"
#include "HostRecords.h"
#include "ImportHook.h"
#include "NtFiles.h"
#include "OwnDump.h"
#include "ThreadBlock.h"

#include <windows.h>

#include <dbghelp.h>
#include <string.h>

#include <string>

namespace {

// Between 16 and 24 KB: where the platform's writer overflowed the stack.
const DWORD kStackLeftAtFault = 20 * 1024;
// About 32 MB free at the dump (the crash path's own reserve, given back, adds little).
const DWORD kLeftNearlyGone = 32 * 1024 * 1024;
const SIZE_T kSmallestReserve = 64 * 1024;

void RecordAndFault()
{
    RecordFault(WriteThroughPointerFault, 16);
    WriteThroughPointer(NULL);
}

DWORD StackLeftHere()
{
    ULONG_PTR dwBottom = ReadThreadBlock(kTebDeallocationStack);  // the reserve's lowest address
    return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(&dwBottom) - dwBottom);
}

// Each frame takes about 1 KB; the fault comes once the rest is small.
__attribute__((noinline)) void DescendThenFault(volatile char* pPrevious)
{
    volatile char frame[1024];
    frame[0] = pPrevious != NULL ? pPrevious[0] : 0;
    if (StackLeftHere() > kStackLeftAtFault + sizeof(frame))
        DescendThenFault(frame);
    else
        WriteThroughPointer(NULL);
    frame[1] = 0;
}

// Reserves every free range, the largest first, down to the allocation granularity;
// the total reserved.
SIZE_T ReserveAllAddressSpace(void** pReserves, int nMax, int* pnReserves)
{
    SIZE_T nTotal = 0;
    *pnReserves = 0;
    for (SIZE_T nSize = static_cast<SIZE_T>(1) << 30; nSize >= kSmallestReserve && *pnReserves < nMax;) {
        void* p = VirtualAlloc(NULL, nSize, MEM_RESERVE, PAGE_NOACCESS);
        if (p == NULL) {
            nSize /= 2;
            continue;
        }
        pReserves[(*pnReserves)++] = p;
        nTotal += nSize;
    }
    return nTotal;
}

const int kMaxReserves = 65536;
void* g_reserves[kMaxReserves];

void FaultWithSpaceLeft(SIZE_T nLeft)
{
    RecordFaultingThread();
    RecordFault(WriteThroughPointerFault, 16);
    int nReserves = 0;
    ReserveAllAddressSpace(g_reserves, kMaxReserves, &nReserves);
    // The smallest reserves were made last: giving those back leaves scattered room.
    SIZE_T nFreed = 0;
    for (int i = 0; i < nReserves && nFreed < nLeft; ++i) {
        MEMORY_BASIC_INFORMATION memory;
        VirtualQuery(g_reserves[i], &memory, sizeof(memory));
        if (memory.RegionSize > nLeft - nFreed)
            continue;
        VirtualFree(g_reserves[i], 0, MEM_RELEASE);
        nFreed += memory.RegionSize;
    }
    WriteThroughPointer(NULL);
}

BOOL WINAPI BusyMiniDumpWriteDump(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                  PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION)
{
    volatile DWORD dwSpins = 0;
    for (;;)
        ++dwSpins;
}

// What a platform writer stuck after writing leaves in the file: far more than any dump
// of the host, none of it a dump.
const DWORD kLeftoverBlocks = 128;
BYTE g_leftover[64 * 1024];

BOOL WINAPI HangingAfterWritingMiniDumpWriteDump(HANDLE, DWORD, HANDLE hFile, MINIDUMP_TYPE,
                                                 PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                                 PMINIDUMP_CALLBACK_INFORMATION)
{
    memset(g_leftover, 0xFF, sizeof(g_leftover));
    for (DWORD i = 0; i < kLeftoverBlocks; ++i) {
        DWORD nWritten = 0;
        WriteFile(hFile, g_leftover, sizeof(g_leftover), &nWritten, NULL);
    }
    for (;;)
        Sleep(INFINITE);
}

void FaultWithDumpHook(decltype(&MiniDumpWriteDump) pfnHook)
{
    if (testsupport::HookImportForGood("dbghelp.dll", "MiniDumpWriteDump", pfnHook) == nullptr) {
        RecordEvent("the import was not found");
        return;
    }
    RecordFaultingThread();
    RecordAndFault();
}

decltype(&MiniDumpWriteDump) g_pfnPlatformDump;

// On the crash path's writing thread, as the platform's writer was called.
BOOL WINAPI PlatformThenOwnMiniDumpWriteDump(HANDLE hProcess, DWORD dwProcessId, HANDLE hFile, MINIDUMP_TYPE type,
                                             PMINIDUMP_EXCEPTION_INFORMATION pException,
                                             PMINIDUMP_USER_STREAM_INFORMATION pUserStreams,
                                             PMINIDUMP_CALLBACK_INFORMATION pCallback)
{
    BOOL bWritten = g_pfnPlatformDump(hProcess, dwProcessId, hFile, type, pException, pUserStreams, pCallback);
    if (!bWritten || pException == NULL)
        return bWritten;
    WCHAR szNtPath[MAX_PATH + 16] = L"\\??\\";
    int nPrefix = lstrlenW(szNtPath);
    int nChars = MultiByteToWideChar(CP_ACP, 0, OwnPath(), -1, szNtPath + nPrefix, MAX_PATH);
    if (nChars == 0)
        return bWritten;
    lstrcatW(szNtPath, L".own.dmp");
    HANDLE hOwn = CreateDumpFileNt(szNtPath);
    if (hOwn == INVALID_HANDLE_VALUE) {
        RecordEvent("the own dump's file was not made");
        return bWritten;
    }
    if (!WriteOwnDump(hOwn, pException->ExceptionPointers, pException->ThreadId))
        RecordEvent("the own dump was not written");
    CloseHandle(hOwn);
    return bWritten;
}

const int kExtraModules = 100;
const int kWaitingThreads = 2;

DWORD WINAPI WaitForEver(LPVOID pRunning)
{
    SetEvent(static_cast<HANDLE>(pRunning));
    for (;;)
        Sleep(INFINITE);
}

}  // namespace

void FaultWithThreadsWaitingAlike()
{
    RecordFaultingThread();
    for (int i = 0; i < kWaitingThreads; ++i) {
        HANDLE hRunning = CreateEventA(NULL, TRUE, FALSE, NULL);
        HANDLE hThread = CreateThread(NULL, 0, WaitForEver, hRunning, 0, NULL);
        if (hThread == NULL || WaitForSingleObject(hRunning, 10000) != WAIT_OBJECT_0) {
            RecordEvent("the threads were not started");
            return;
        }
    }
    // Both inside their Sleep by now, at the same instruction.
    Sleep(200);
    RecordAndFault();
}

void FaultWithManyModules()
{
    RecordFaultingThread();
    std::string folder = OwnPath();
    folder = folder.substr(0, folder.find_last_of('\\') + 1);
    for (int i = 0; i < kExtraModules; ++i) {
        std::string copy = folder + "ModuleFixture-" + std::to_string(i) + ".dll";
        if (!CopyFileA((folder + "ModuleFixture.dll").c_str(), copy.c_str(), FALSE) ||
            LoadLibraryA(copy.c_str()) == NULL) {
            RecordEvent("the modules were not loaded");
            return;
        }
    }
    RecordAndFault();
}

void FaultWithLittleStackLeft()
{
    RecordFaultingThread();
    RecordFault(WriteThroughPointerFault, 16);
    DescendThenFault(NULL);
}

void FaultWithAddressSpaceGone()
{
    FaultWithSpaceLeft(0);
}

void FaultWithAddressSpaceNearlyGone()
{
    FaultWithSpaceLeft(kLeftNearlyGone);
}

void FaultWithDumpBusyForEver()
{
    FaultWithDumpHook(&BusyMiniDumpWriteDump);
}

void FaultWithDumpHangingAfterWriting()
{
    FaultWithDumpHook(&HangingAfterWritingMiniDumpWriteDump);
}

void WriteOwnDumpTooWhenAsked(LPCSTR pszCommandLine)
{
    if (strstr(pszCommandLine, " owndumptoo") == NULL)
        return;
    g_pfnPlatformDump =
        testsupport::HookImportForGood("dbghelp.dll", "MiniDumpWriteDump", &PlatformThenOwnMiniDumpWriteDump);
    if (g_pfnPlatformDump == nullptr)
        RecordEvent("the import was not found");
}
