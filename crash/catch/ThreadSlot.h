// A word of each thread's own, read and written in the thread information block itself:
// TlsGetValue and TlsSetValue would reset the last error of a thread that the program may
// resume after the exception at hand.
#pragma once

#include <windows.h>

// A slot for every thread, zero in each until written; TLS_OUT_OF_INDEXES when none of the
// block's own slots was free. Called at install.
DWORD AllocThreadSlot();

// Zero, respectively nothing, for TLS_OUT_OF_INDEXES.
ULONG_PTR ReadThreadSlot(DWORD dwSlot);
void WriteThreadSlot(DWORD dwSlot, ULONG_PTR dwValue);
