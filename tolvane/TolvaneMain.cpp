// Tolvane, the crash reporter: started by a program that has just crashed, with that
// program's file name as its only argument, it shows what the crash report says and
// where the report and the dump lie. It writes nothing.
#include <windows.h>

#include "CrashSummary.h"
#include "ReporterDialog.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR pszArguments, int)
{
    static CrashSummary summary;
    GatherCrashSummary(pszArguments, &summary);
    return RunReporterDialog(hInstance, &summary) ? 0 : 1;
}
