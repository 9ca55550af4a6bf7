// The vectored handler that reports the faults no frame handler and no unhandled-exception
// filter of ours would see: a fault that the platform drops at a callback boundary, a
// thread whose frame-handler chain is smashed, a program's vectored handler that faults
// on every exception. It sees every exception first, so it reports only those that
// nothing of the program will take: it reads the thread's chain of frame handlers to
// decide, and where the platform would drop a fault it judges it only once every
// vectored handler of the program declined it.
#pragma once

#include <windows.h>

// Learns where the platform's modules lie. Called once at install, before AddVectoredCatch.
void PrepareVectoredCatch();

// Adds the handler, first of all vectored handlers. FALSE when the platform refused it.
BOOL AddVectoredCatch();
