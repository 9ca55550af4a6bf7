// Starts Wine's service processes and desktop before a test run: the first Wine process
// that needs them launches them, and they inherit its output pipes for their whole life,
// which would keep ctest waiting on that test's output long after it has ended.
#include <windows.h>

int main()
{
    HWND hWnd = CreateWindowA("STATIC", "warm-up", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    DestroyWindow(hWnd);
    return GetDesktopWindow() ? 0 : 1;
}
