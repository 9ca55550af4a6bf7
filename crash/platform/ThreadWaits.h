// Whether a thread stands in one of the platform's waits: for an object, a keyed event
// or an alert (what a critical section, the heap's lock and the loader lock wait with),
// or a delay. A thread that waits there and uses no processor time waits for another
// thread; one that only gets no processor time (a busy machine) stands elsewhere.
#pragma once

#include <windows.h>

// At install: the waits' addresses in ntdll (looking them up takes the loader lock).
void PrepareThreadWaits();

// The thread is not stopped for the look. On x86 Windows a thread in a system call stands in
// the call's shared stub, with the return into the wait at its stack pointer; under
// WOW64 and Wine its instruction pointer lies in the wait itself. FALSE when unknown.
BOOL IsThreadInWait(DWORD dwThreadId);
