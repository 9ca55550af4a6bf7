#include "HostDumpWaits.h"

#include "FaultInstructions.h"
#include "HostRecords.h"
#include "ImportHook.h"

#include <windows.h>

#include <dbghelp.h>

namespace {

// Shorter than a wait without processor time that was given up before (two looks a
// second apart); far longer than the look at the writer's wait takes.
const DWORD kHeldAfterFaultMs = 1500;

HANDLE g_hLocked;
HANDLE g_hFaulting;

DWORD WINAPI HoldHeapLockUntilAfterFault(LPVOID)
{
    HeapLock(GetProcessHeap());
    SetEvent(g_hLocked);
    WaitForSingleObject(g_hFaulting, INFINITE);
    Sleep(kHeldAfterFaultMs);
    HeapUnlock(GetProcessHeap());
    return 0;
}

BOOL WINAPI SuspendingMiniDumpWriteDump(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                        PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION)
{
    SuspendThread(GetCurrentThread());
    return FALSE;
}

}  // namespace

void FaultWithHeapLockedBriefly()
{
    RecordFaultingThread();
    RecordFault(WriteThroughPointerFault, 16);
    g_hLocked = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_hFaulting = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE hThread = CreateThread(NULL, 0, HoldHeapLockUntilAfterFault, NULL, 0, NULL);
    if (hThread == NULL || WaitForSingleObject(g_hLocked, 10000) != WAIT_OBJECT_0) {
        RecordEvent("the lock was not taken");
        return;
    }
    SetEvent(g_hFaulting);
    WriteThroughPointer(NULL);
}

void FaultWithDumpSuspended()
{
    if (testsupport::HookImportForGood("dbghelp.dll", "MiniDumpWriteDump", &SuspendingMiniDumpWriteDump) == nullptr) {
        RecordEvent("the import was not found");
        return;
    }
    RecordFaultingThread();
    RecordFault(WriteThroughPointerFault, 16);
    WriteThroughPointer(NULL);
}
