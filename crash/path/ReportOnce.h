// The one crash report of a process, across its threads: the claim on it, what a later
// fault does while and after it is written, and the end of the process once it is done.
#pragma once

#include <windows.h>

// How long a later fault on another thread waits for the claimed report: every stage's
// bound and some. The deadline ends a report that takes longer; this wait is for a
// process whose deadline no thread watches.
const DWORD kClaimedReportWaitMs = 40000;

// Makes the event that later faults wait on; called once at start, before any fault.
// Without it a later fault does not wait.
BOOL PrepareReportWait();

// Signalled once the claimant is done (FinishReport); NULL before PrepareReportWait.
HANDLE FinishedReportEvent();

// TRUE for the first caller in the process; every later caller, on any thread, gets FALSE.
BOOL ClaimReport();

// Called by the claimant when it is done. bWritten: the report and the dump were written
// and the reporter's start was attempted, so the process is to end with -1.
void FinishReport(BOOL bWritten);

// TRUE on a thread that is writing the claimed report: the claimant before FinishReport,
// or the writer thread, which works only for the report.
BOOL IsReportingThread();

// Called when the process shuts down after its written report (the guarded entry's
// termination): a fault from now on, on any thread, ends the process with -1.
void BeginShutdownAfterReport();

// For a fault that found the report claimed: TRUE when the process is to end with -1 for
// that report. Another thread waits, bounded, until the claimant is done; the claimant
// itself, once done, gets TRUE only while the process shuts down after the report (a
// program that went on after a report of its own guard meets its later faults itself).
BOOL WaitForClaimedReport();

// Ends the process with exit code -1 at once. Nothing more of the program runs: no
// static destructors, no DLL notifications, nothing that could touch a broken heap.
void EndProcessAfterReport();

// Ends the process after the report of this fault (nVerdict is the writer's answer), or
// after another thread's report that this fault found claimed; returns otherwise.
void EndProcessIfReported(int nVerdict);
