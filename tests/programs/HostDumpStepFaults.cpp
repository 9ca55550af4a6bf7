#include "HostDumpStepFaults.h"

#include "FaultInstructions.h"
#include "HostDumpStates.h"
#include "HostRecords.h"
#include "ImportHook.h"

#include <windows.h>

#include <dbghelp.h>

namespace {

decltype(&ReadFile) g_pfnReadFile;
decltype(&WriteFile) g_pfnWriteFile;

BOOL WINAPI ReadFileFaultingAtOffset(HANDLE hFile, LPVOID pBuffer, DWORD nBytes, LPDWORD pnRead, LPOVERLAPPED pAt)
{
    if (pAt != NULL)
        WriteThroughPointer(NULL);
    return g_pfnReadFile(hFile, pBuffer, nBytes, pnRead, pAt);
}

BOOL WINAPI WriteFileFaultingAtOffset(HANDLE hFile, LPCVOID pBuffer, DWORD nBytes, LPDWORD pnWritten,
                                      LPOVERLAPPED pAt)
{
    if (pAt != NULL)
        WriteThroughPointer(NULL);
    return g_pfnWriteFile(hFile, pBuffer, nBytes, pnWritten, pAt);
}

BOOL WINAPI FailingMiniDumpWriteDump(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                     PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION)
{
    return FALSE;
}

BOOL WINAPI WaitingMiniDumpWriteDump(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                     PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION)
{
    for (;;)
        Sleep(INFINITE);
}

void Fault()
{
    RecordFaultingThread();
    RecordFault(WriteThroughPointerFault, 16);
    WriteThroughPointer(NULL);
}

bool Hooked(void* pfnOriginal)
{
    if (pfnOriginal == nullptr)
        RecordEvent("the import was not found");
    return pfnOriginal != nullptr;
}

bool MakeOwnDumpFault(decltype(&MiniDumpWriteDump) pfnPlatformWriter)
{
    g_pfnWriteFile = testsupport::HookImportForGood("kernel32.dll", "WriteFile", &WriteFileFaultingAtOffset);
    return Hooked(reinterpret_cast<void*>(g_pfnWriteFile)) &&
           Hooked(reinterpret_cast<void*>(
               testsupport::HookImportForGood("dbghelp.dll", "MiniDumpWriteDump", pfnPlatformWriter)));
}

}  // namespace

void FaultWithMendingFaulting()
{
    g_pfnReadFile = testsupport::HookImportForGood("kernel32.dll", "ReadFile", &ReadFileFaultingAtOffset);
    if (Hooked(reinterpret_cast<void*>(g_pfnReadFile)))
        Fault();
}

void FaultWithOwnDumpFaulting()
{
    if (MakeOwnDumpFault(&FailingMiniDumpWriteDump))
        Fault();
}

void FaultWithOwnDumpFaultingAfterStall()
{
    if (MakeOwnDumpFault(&WaitingMiniDumpWriteDump))
        Fault();
}

void FaultWithOwnDumpFaultingAfterStallOnWriterThread()
{
    if (MakeOwnDumpFault(&WaitingMiniDumpWriteDump))
        FaultWithLittleStackLeft();
}
