// The crash host's faults in states where the platform's dump writer can't finish: little
// stack left on the faulting thread, the address space used up (wholly, or all but about
// 32 MB), a dump writer that keeps the processor busy for ever. Each is a write through
// null at a recorded place, once the state holds.
#pragma once

void FaultWithLittleStackLeft();
void FaultWithAddressSpaceGone();
void FaultWithAddressSpaceNearlyGone();
// The crash library's call of MiniDumpWriteDump (through the program's import table)
// spins for ever.
void FaultWithDumpBusyForEver();
// ... writes 8 MB that are no dump into the file, then waits for ever.
void FaultWithDumpHangingAfterWriting();
