// A tool with its own entry: a write through a null pointer, reported from its guard.
#include "CrashReport.h"
#include "SehGuard.h"

namespace {

__attribute__((noinline)) int RunMyTool()
{
    *static_cast<volatile char*>(nullptr) = 0;
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int nResult = 0;
    SehTryExcept([&] { nResult = RunMyTool(); },
                 [](EXCEPTION_POINTERS* pPointers) { return WriteCrashReport(pPointers, "MyTool - WinMain"); },
                 [&] { nResult = -1; });
    return nResult;
}
