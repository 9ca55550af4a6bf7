// Registers "WM_SARNEL_CLICKED" in a process of its own and exits with the id it got,
// so a test can compare it with the id of the process that sends the message.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return static_cast<int>(RegisterWindowMessageA("WM_SARNEL_CLICKED"));
}
