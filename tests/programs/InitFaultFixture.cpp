// A DLL whose initialisation faults: the loader catches the fault, and the load fails.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH)
        *static_cast<volatile int*>(nullptr) = 1;
    return TRUE;
}
