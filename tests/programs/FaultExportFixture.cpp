// A DLL whose one export writes through a null pointer: a fault inside a DLL's own code.
#include <windows.h>

extern "C" __declspec(dllexport) void WriteThroughNullInDll()
{
    *static_cast<volatile int*>(nullptr) = 1;
}
