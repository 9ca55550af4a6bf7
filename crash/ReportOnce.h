// The one crash report of a process, across its threads: the claim on it, what a later
// fault on another thread does while and after it is written, and the end of the
// process once it is done.
#pragma once

#include <windows.h>

// Makes the event that later faults wait on; called once at start, before any fault.
// Without it a later fault does not wait.
BOOL PrepareReportWait();

// TRUE for the first caller in the process; every later caller, on any thread, gets FALSE.
BOOL ClaimReport();

// Called by the claimant when it is done. bWritten: the report and the dump were written
// and the reporter's start was attempted, so the process is to end with -1.
void FinishReport(BOOL bWritten);

// For a fault that found the report claimed: waits until the claimant is done (never when
// the claimant is this thread). TRUE when that report was written.
BOOL WaitForClaimedReport();

// Ends the process with exit code -1 at once. Nothing more of the program runs: no
// static destructors, no DLL notifications, nothing that could touch a broken heap.
void EndProcessAfterReport();

// Ends the process after the report of this fault (nVerdict is the writer's answer), or
// after another thread's report that this fault found claimed; returns otherwise.
void EndProcessIfReported(int nVerdict);
