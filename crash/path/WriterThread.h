// The writer thread, made before any fault with a stack of its own: it writes the report
// of a stack overflow, for which the overflowed thread has no room left, or starts the
// reporter when the faulting thread's dump does not end.
#pragma once

#include <windows.h>

// Makes the thread once, without waiting for it to run. FALSE when it can't be made.
BOOL StartWriterThread();

// Returns once the thread runs (Wine kills a process that ends while one of its threads
// is still being started); only then is it ready. FALSE when it was never made.
BOOL WaitForWriterThread();

// TRUE when the thread runs and the caller is another thread.
BOOL IsWriterThreadReady();

// TRUE on the writer thread itself.
BOOL IsWriterThread();

typedef void (*WriterJob)(void* pContext);

// Starts the job on the writer thread and returns at once; FALSE when the thread is not
// ready or had its job already: there is one report in a process, and one job for it.
BOOL StartWriterJob(WriterJob pfnJob, void* pContext);
