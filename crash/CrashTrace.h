// The crash path's traces ("Brakmoor: ..."), as OutputDebugStringA sends them, to a
// debugger or a debug-output monitor. With a monitor running, OutputDebugStringA waits
// for the monitor's mutex without bound; here the mutex is taken with a bound first, and
// a trace that can't have it is dropped.
#pragma once

#include <windows.h>

// Opens the monitor's mutex; called once at install. Without it traces go out unbounded.
void PrepareCrashTrace();

void TraceCrashPath(LPCSTR pszText);
