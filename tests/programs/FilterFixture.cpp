// A DLL that sets the process's unhandled-exception filter from its own code, through its
// own import of SetUnhandledExceptionFilter, as a library of the program does.
#include <windows.h>

extern "C" __declspec(dllexport) LPTOP_LEVEL_EXCEPTION_FILTER SetFilterFromDll(LPTOP_LEVEL_EXCEPTION_FILTER pfnFilter)
{
    return SetUnhandledExceptionFilter(pfnFilter);
}
