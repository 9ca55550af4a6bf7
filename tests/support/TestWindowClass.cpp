#include "TestWindowClass.h"

namespace testsupport {

LPCSTR TestWindowClass(LPCSTR pszName, WNDPROC pfnWndProc)
{
    WNDCLASSA wc = {};
    if (GetClassInfoA(GetModuleHandleA(NULL), pszName, &wc))
        return pszName;
    wc.lpfnWndProc = pfnWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = pszName;
    RegisterClassA(&wc);
    return pszName;
}

}  // namespace testsupport
