// The crash path's traces ("Brakmoor: ..."). A debugger gets them as OutputDebugStringA
// sends them. Without one they go straight into a debug-output monitor's buffer, as
// OutputDebugStringA would put them, but with short waits: the platform's call waits for
// the monitor's mutex without bound and then up to 10 s for the monitor to take the last
// text. A monitor that keeps either wait from ending is taken as stuck, and no trace
// waits for it again.
#pragma once

#include <windows.h>

// Opens the monitor's objects that are there; called once at install. The fault opens
// the rest.
void PrepareCrashTrace();

void TraceCrashPath(LPCSTR pszText);
