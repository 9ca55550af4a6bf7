// The crash host's faults in states where the platform's dump writer can't finish, or only
// slowly (many modules with debug information): little
// stack left on the faulting thread, the address space used up (wholly, or all but about
// 32 MB), a dump writer that keeps the processor busy for ever. Each is a write through
// null at a recorded place, once the state holds.
#pragma once

#include <windows.h>

void FaultWithLittleStackLeft();
void FaultWithAddressSpaceGone();
void FaultWithAddressSpaceNearlyGone();
// The crash library's call of MiniDumpWriteDump (through the program's import table)
// spins for ever.
void FaultWithDumpBusyForEver();
// 100 copies of ModuleFixture.dll (beside the executable, with its debug information)
// loaded under names of their own, then the fault: the platform's writer reads them all.
void FaultWithManyModules();
// Two more threads waiting in Sleep, at one instruction, then the fault.
void FaultWithThreadsWaitingAlike();
// ... writes 8 MB that are no dump into the file, then waits for ever.
void FaultWithDumpHangingAfterWriting();

// For the tests that hold both writers' dumps side by side: once the platform's writer
// has written Crash.dmp, the library's own dump of the same fault is written too, to
// "<own exe path>.own.dmp".
void WriteOwnDumpTooWhenAsked(LPCSTR pszCommandLine);
