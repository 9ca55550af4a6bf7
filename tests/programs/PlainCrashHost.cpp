// A plain Win32 program with the crash library and no framework, set up as the README
// shows: the crash handlers installed at start, and its own WinMain guarding its work
// with a filter that hands the fault to the report writer. Its work is a write through a
// null pointer, or the death that the command line names (the crash host's, HostDeaths.h);
// "ctorfault" faults in a global constructor, before WinMain (HostStates.h).
#include "CrashHandlers.h"
#include "CrashReport.h"
#include "HostDeaths.h"
#include "HostRecords.h"
#include "HostStates.h"
#include "SehGuard.h"

#include <string.h>

// The handlers are in place before the program's global constructors run.
CRASH_HANDLERS_BEFORE_CONSTRUCTORS()

namespace {

// Faults before WinMain when the command line is "ctorfault".
struct ConstructorFault {
    ConstructorFault() { FaultInConstructorWhenAsked(); }
} g_constructorFault;

struct Death {
    const char* pszName;
    void (*pfnDie)();
};

const Death kDeaths[] = {
    {"thread", DieInCreatedThread},
    {"throw", DieOfUncaughtException},
    {"abort", DieOfAbort},
    {"overflow", DieOfStackOverflow},
};

int RunTool(LPCSTR pszCommandLine)
{
    for (const Death& death : kDeaths) {
        if (strcmp(pszCommandLine, death.pszName) == 0)
            death.pfnDie();
    }
    *static_cast<volatile char*>(nullptr) = 0;
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR lpCmdLine, int)
{
    InitHostRecords();
    InstallCrashHandlers();
    int nResult = 0;
    SehTryExcept([&] { nResult = RunTool(lpCmdLine); },
                 [](EXCEPTION_POINTERS* pPointers) { return WriteCrashReport(pPointers, "PlainCrashHost - WinMain"); },
                 [&] { nResult = -1; });
    return nResult;
}
