// Stack section of the crash report: a hex and character dump of the faulting thread's
// stack from its stack pointer upwards, at most 12 KiB of it, sixteen bytes a line (four
// words on x86, two on x64).
#pragma once

#include <windows.h>

// Dumps from pStackTop up to the running thread's stack base (the report is written on
// the faulting thread). A fault while reading ends the dump with
// "Exception encountered during stack dump.\r\n".
void WriteStackSection(HANDLE hReportFile, const ULONG_PTR* pStackTop);

// The same dump with the stack base given: another thread's stack, or memory laid out
// by the caller.
void WriteStackRange(HANDLE hReportFile, const ULONG_PTR* pStackTop, ULONG_PTR nStackBase);

// The running thread's stack base: NT_TIB's StackBase.
ULONG_PTR CurrentStackBase();
