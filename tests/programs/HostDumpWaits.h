// The crash host's faults where the platform's writer stops without using the
// processor: in a wait for the process heap's lock that another thread holds for a while
// only, or stopped outside every wait.
#pragma once

// The lock is let go 1.5 s after the fault: the writer would finish then.
void FaultWithHeapLockedBriefly();
// The crash library's call of MiniDumpWriteDump (through the program's import table)
// suspends its own thread: it stands in no wait, and never goes on by itself.
void FaultWithDumpSuspended();
