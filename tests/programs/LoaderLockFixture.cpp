// A DLL that never finishes its initialisation: DllMain(DLL_PROCESS_ATTACH) signals the
// loader's event and then waits for ever, so the thread that loads it holds the loader
// lock for the rest of the process.
#include "LoaderLockFixture.h"

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID)
{
    if (dwReason != DLL_PROCESS_ATTACH)
        return TRUE;
    char szName[64];
    wsprintfA(szName, LOADER_LOCK_EVENT_FORMAT, GetCurrentProcessId());
    HANDLE hInside = OpenEventA(EVENT_MODIFY_STATE, FALSE, szName);
    if (hInside == NULL)
        return FALSE;  // no loader waits for it: load without holding anything
    SetEvent(hInside);
    for (;;)
        Sleep(INFINITE);
}
