// A DLL with nothing to do but be loaded, built with its debug information left in: the
// crash host loads many copies of it, each of which the platform's dump writer reads.
#include <windows.h>

extern "C" __declspec(dllexport) int ModuleFixtureValue(int n)
{
    return n * 2 + 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
