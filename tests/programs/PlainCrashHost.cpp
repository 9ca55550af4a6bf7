// A plain Win32 program with the crash library and no framework: its own WinMain guards
// a write through a null pointer and hands the fault to the report writer.
#include "CrashReport.h"
#include "SehGuard.h"

namespace {

int RunTool()
{
    *static_cast<volatile char*>(nullptr) = 0;
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int nResult = 0;
    SehTryExcept([&] { nResult = RunTool(); },
                 [](EXCEPTION_POINTERS* pPointers) { return WriteCrashReport(pPointers, "PlainCrashHost - WinMain"); },
                 [&] { nResult = -1; });
    return nResult;
}
