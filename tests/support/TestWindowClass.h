// The window class of a test's own windows: registered once per program under its name,
// with the procedure given, the arrow cursor and the dialog background.
#pragma once

#include <windows.h>

namespace testsupport {

// Registers the class on its first use and gives back its name for CreateWindow.
LPCSTR TestWindowClass(LPCSTR pszName, WNDPROC pfnWndProc);

}  // namespace testsupport
