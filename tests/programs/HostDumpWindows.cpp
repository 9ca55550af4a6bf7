#include "HostDumpWindows.h"

#include "FaultInstructions.h"
#include "HostDumpStates.h"
#include "HostRecords.h"
#include "ImportHook.h"

#include <windows.h>

#include <dbghelp.h>

namespace {

decltype(&MiniDumpWriteDump) g_pfnMiniDumpWriteDump;
MINIDUMP_CALLBACK_INFORMATION g_libraryCallback;

// The library's answer, with each thread's instruction window put back.
BOOL CALLBACK KeepEveryWindow(PVOID, const PMINIDUMP_CALLBACK_INPUT pInput, PMINIDUMP_CALLBACK_OUTPUT pOutput)
{
    BOOL bResult = g_libraryCallback.CallbackRoutine == NULL ||
                   g_libraryCallback.CallbackRoutine(g_libraryCallback.CallbackParam, pInput, pOutput);
    if (pInput->CallbackType == ThreadCallback)
        pOutput->ThreadWriteFlags |= ThreadWriteInstructionWindow;
    return bResult;
}

BOOL WINAPI MiniDumpWriteDumpKeepingEveryWindow(HANDLE hProcess, DWORD dwProcessId, HANDLE hFile, MINIDUMP_TYPE type,
                                                PMINIDUMP_EXCEPTION_INFORMATION pException,
                                                PMINIDUMP_USER_STREAM_INFORMATION pUser,
                                                PMINIDUMP_CALLBACK_INFORMATION pCallback)
{
    if (pCallback != NULL)
        g_libraryCallback = *pCallback;
    MINIDUMP_CALLBACK_INFORMATION keeping = {KeepEveryWindow, NULL};
    return g_pfnMiniDumpWriteDump(hProcess, dwProcessId, hFile, type, pException, pUser, &keeping);
}

bool KeepEveryWindowInTheDump()
{
    g_pfnMiniDumpWriteDump =
        testsupport::HookImportForGood("dbghelp.dll", "MiniDumpWriteDump", &MiniDumpWriteDumpKeepingEveryWindow);
    if (g_pfnMiniDumpWriteDump == nullptr)
        RecordEvent("the import was not found");
    return g_pfnMiniDumpWriteDump != nullptr;
}

}  // namespace

void FaultWithEveryWindowOfThreadsWaitingAlike()
{
    if (KeepEveryWindowInTheDump())
        FaultWithThreadsWaitingAlike();
}

void FaultByCallWithEveryWindow()
{
    if (!KeepEveryWindowInTheDump())
        return;
    RecordFaultingThread();
    CallThroughPointer(NULL);
}
