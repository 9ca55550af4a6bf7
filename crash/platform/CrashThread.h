// The crash path's own threads (the writer and the deadline's watch), made before any
// fault with a small reserved stack. Each signals the event it is given as soon as it
// runs; Wine kills a process that ends while one of its threads is still being started,
// so a thread is used only once it has been seen running.
#pragma once

#include <windows.h>

// Starts pfnRun with the running event as its parameter (the thread sets it first) and
// returns at once. NULL when the thread can't be made; otherwise the running event.
HANDLE StartCrashThread(LPTHREAD_START_ROUTINE pfnRun, SIZE_T nStackReserve, DWORD* pdwThreadId);

// Returns once the thread of that running event runs. FALSE for NULL.
BOOL WaitUntilCrashThreadRuns(HANDLE hRunning);

// TRUE for a thread made here: the dumps leave the crash path's own threads out, since
// they only wait and would show the writer with the fault's registers.
BOOL IsCrashPathThread(DWORD dwThreadId);
