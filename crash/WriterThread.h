// The writer thread: made before any fault, with a stack of its own, it writes the report
// of a stack overflow, for which the overflowed thread has no room left.
#pragma once

#include <windows.h>

// Makes the thread once and returns when it runs. FALSE when it can't be made.
BOOL StartWriterThread();

// TRUE when the thread runs and the caller is another thread.
BOOL IsWriterThreadReady();

// Gives the fault of the running thread to the writer thread and waits for its verdict.
// The writer ends the process with -1 once a report is written, so this returns only
// when none was (the report taken already, or a debugger attached). Uses hardly any
// stack: no buffers, no formatting.
int HandOverToWriterThread(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation);
