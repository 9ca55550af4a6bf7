// Tolvane, the crash reporter: started by a program that has just crashed, with that
// program's file name as its only argument, it keeps a copy of the crash in its store,
// shows what the crash report says and where the report and the dump lie, and sends
// them, with the earlier crashes not yet sent, when the tester asks it to.
#include <windows.h>

#include "CrashSummary.h"
#include "ReporterDialog.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    // The whole command line, not the runtime's cut of it: the runtime ends the
    // reporter's path at its first space, and the writer's path is not quoted.
    static CrashSummary summary;
    GatherCrashSummary(GetCommandLineA(), &summary);
    return RunReporterDialog(hInstance, &summary) ? 0 : 1;
}
