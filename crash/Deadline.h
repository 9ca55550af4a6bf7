// The crash path's deadline: each of its stages (the text report; the dump and the
// reporter's start; the shutdown after the report) must end within its bound, or the
// process is ended with exit code -1 where it stands. The writer thread watches it while
// another thread reports; an overflowed thread watches the writer thread.
#pragma once

#include <windows.h>

// The bounds. The text takes no lock and allocates nothing: far less than a second. A
// healthy dump under Wine takes about 1.3 s, a stack overflow's 3 MB dump about 2 s.
const DWORD kTextReportBoundMs = 10000;
const DWORD kDumpAndReporterBoundMs = 10000;
const DWORD kShutdownBoundMs = 10000;

// Made once, at install, before any fault.
BOOL PrepareDeadline();

// Sets the deadline this many milliseconds from now, in place of the one before.
void ArmDeadline(DWORD dwMilliseconds);

// No deadline: the program goes on (a report taken by a guard of its own, or a debugger).
void DisarmDeadline();

// Waits until hDone is signalled or the deadline passes; then ends the process with -1,
// unless a debugger is attached (the developer is there to look) or the deadline was
// disarmed meanwhile. hDone NULL: waits only for deadlines, and for the job event below.
// Returns WAIT_OBJECT_0 when hDone came, WAIT_OBJECT_0 + 1 when hJob did.
DWORD WaitWithDeadline(HANDLE hDone, HANDLE hJob);
