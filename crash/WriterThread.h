// The writer thread, made before any fault with a stack of its own: it writes the report
// of a stack overflow, for which the overflowed thread has no room left, or starts the
// reporter when the faulting thread's dump does not end.
#pragma once

#include <windows.h>

// Makes the thread once and returns when it runs. FALSE when it can't be made.
BOOL StartWriterThread();

// TRUE when the thread runs and the caller is another thread.
BOOL IsWriterThreadReady();

// TRUE on the writer thread itself.
BOOL IsWriterThread();

typedef void (*WriterJob)(void* pContext);

// Starts the job on the writer thread and returns at once; FALSE when the thread is not
// ready or had its job already: there is one report in a process, and one job for it.
BOOL StartWriterJob(WriterJob pfnJob, void* pContext);
