// The crash path's own minidump, for when the platform's writer can't finish (a lock
// held, a broken heap, little stack or address space, past its bound). It takes no heap
// and no lock: its memory was reserved at install, the threads come from the system's
// list, the modules from the loader's. It holds the streams of a normal dump: the system,
// the process's id and times, every thread with its registers, stack and times, every
// module with its version and CodeView record, the modules unloaded before, the
// exception, the memory of the stacks and of the code at the fault, and the map of the
// address space.
#pragma once

#include <windows.h>

// At install: what the dump can't look up at the fault.
void PrepareOwnDump();

// Writes the whole dump into the file from offset 0 and ends the file there, whatever
// it held before. FALSE when the file could not be written whole.
BOOL WriteOwnDump(HANDLE hFile, const EXCEPTION_POINTERS* pExceptionPointers, DWORD dwFaultThreadId);
