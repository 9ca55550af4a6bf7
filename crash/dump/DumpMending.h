// Mending of the platform's dump, in the file it wrote, so that a minidump processor
// reads it whole: each module without a CodeView record (Wine's dbghelp leaves them all
// empty) gets the one its image holds, appended at the file's end, and memory ranges
// that repeat or overlap one before them (two threads waiting at one address give two
// copies of its code) are left out of the memory list, and the thousands of small ranges
// of one image that Wine's x64 writer keeps (each function's unwind data) are joined into
// a few. The faulting thread's entry gets the fault's registers: written on that thread,
// it holds the writer's own. Every size read from the file is bounded; a dump that does
// not read as one is left as it is.
#pragma once

#include <windows.h>

// FALSE when the file was not a dump that could be read or written back.
BOOL MendPlatformDump(HANDLE hFile, DWORD dwFaultThreadId, const CONTEXT* pFaultContext);
