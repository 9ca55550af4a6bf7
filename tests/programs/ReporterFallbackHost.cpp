// A plain Win32 program on the crash library whose reporter start must take the fallback
// through CreateProcessA: before the handlers are installed, it answers the library's
// question for NtCreateUserProcess itself (through its own import of GetProcAddress), as
// a platform without that call would, or with a stand-in that refuses every process.
// Then it writes through a null pointer inside its guard, as the README's program does.
//   unavailable  GetProcAddress gives nothing for NtCreateUserProcess
//   refused      it gives a NtCreateUserProcess that fails with STATUS_ACCESS_DENIED
// Each question and refusal is an event line (HostRecords.h).
#include "CrashHandlers.h"
#include "CrashReport.h"
#include "HostRecords.h"
#include "ImportHook.h"
#include "SehGuard.h"

#include <string.h>

namespace {

const LONG kAccessDenied = static_cast<LONG>(0xC0000022);

typedef FARPROC(WINAPI* GetProcAddressFn)(HMODULE, LPCSTR);
GetProcAddressFn g_pfnGetProcAddress;
bool g_bRefuse;

LONG NTAPI RefusingCreateUserProcess(PHANDLE, PHANDLE, ACCESS_MASK, ACCESS_MASK, PVOID, PVOID, ULONG, ULONG, PVOID,
                                     PVOID, PVOID)
{
    RecordEvent("NtCreateUserProcess refused");
    return kAccessDenied;
}

FARPROC WINAPI AnsweringGetProcAddress(HMODULE hModule, LPCSTR pszName)
{
    // A name, not an ordinal.
    if (reinterpret_cast<ULONG_PTR>(pszName) > 0xFFFF && strcmp(pszName, "NtCreateUserProcess") == 0) {
        RecordEvent("asked for NtCreateUserProcess");
        return g_bRefuse ? reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RefusingCreateUserProcess)) : NULL;
    }
    return g_pfnGetProcAddress(hModule, pszName);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR lpCmdLine, int)
{
    InitHostRecords();
    g_bRefuse = strcmp(lpCmdLine, "refused") == 0;
    if (!g_bRefuse && strcmp(lpCmdLine, "unavailable") != 0)
        return 2;
    g_pfnGetProcAddress = testsupport::HookImportForGood("kernel32.dll", "GetProcAddress", &AnsweringGetProcAddress);
    if (g_pfnGetProcAddress == NULL) {
        RecordEvent("no import of GetProcAddress");
        return 2;
    }
    InstallCrashHandlers();
    int nResult = 0;
    SehTryExcept([] { *static_cast<volatile char*>(nullptr) = 0; },
                 [](EXCEPTION_POINTERS* pPointers) {
                     return WriteCrashReport(pPointers, "ReporterFallbackHost - WinMain");
                 },
                 [&] { nResult = -1; });
    return nResult;
}
