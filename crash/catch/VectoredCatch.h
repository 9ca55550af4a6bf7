// The vectored handler that reports the faults no frame handler and no unhandled-exception
// filter of ours would see: a filter that a library set after ours, a fault that the
// platform drops at a callback boundary, a thread whose frame-handler chain is smashed.
// It sees every exception first, so it reports only those that nothing of the program
// will take: it reads the thread's chain of frame handlers to decide.
#pragma once

#include <windows.h>

// Learns where the platform's modules lie, and our own unhandled-exception filter: while
// it is in place, a fault that reaches it is its to report. Called once at install,
// before AddVectoredCatch.
void PrepareVectoredCatch(LPTOP_LEVEL_EXCEPTION_FILTER pfnOwnFilter);

// Adds the handler, first of all vectored handlers. FALSE when the platform refused it.
BOOL AddVectoredCatch();
