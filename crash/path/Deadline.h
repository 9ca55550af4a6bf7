// The crash path's deadline: each stage of a report (the text, the dump, the reporter's
// start, the shutdown after the report) must end within its bound. A watch thread made at
// install looks after it: when a stage takes too long, it runs the stage's fallback, or
// ends the process with exit code -1 where it stands.
#pragma once

#include <windows.h>

// The bounds. The text takes no lock and allocates nothing: far less than a second. A
// healthy dump under Wine takes about 1.3 s, a stack overflow's 3 MB dump about 2 s; on
// a loaded machine much longer. So the dump's bound is short, and at each the dump is
// looked at: one that goes on working gets it again, up to kDumpLongestMs in all; one
// that waits for a lock is given up (DumpStage.h says how it is told).
const DWORD kTextReportBoundMs = 10000;
const DWORD kDumpBoundMs = 100;
const DWORD kDumpLongestMs = 60000;
const DWORD kReporterBoundMs = 5000;
const DWORD kShutdownBoundMs = 10000;

// What the watch thread does when a deadline passes, in place of ending the process.
typedef void (*DeadlineFallback)();

// Asked when a deadline passes: TRUE when the stage is still making progress (a busy
// machine slows a healthy dump down), which gives it its bound once more.
typedef BOOL (*DeadlineProgress)();

// Makes the watch thread once, without waiting for it to run. FALSE when it can't be
// made: then no deadline is watched.
BOOL StartDeadlineWatch();

// Returns once the watch thread runs; deadlines are watched from then on.
BOOL WaitForDeadlineWatch();

// Sets the deadline this many milliseconds from now, in place of the one before. When it
// passes, a stage whose progress check says it goes on gets the same bound again;
// otherwise the fallback runs on the watch thread (it may arm the next deadline), or,
// with none, the process ends with -1. Nothing runs while a debugger is attached: the
// developer is there to look.
void ArmDeadline(DWORD dwMilliseconds, DeadlineFallback pfnFallback = NULL, DeadlineProgress pfnProgress = NULL);

// No deadline: the program goes on (a report taken by a guard of its own, or a debugger).
void DisarmDeadline();
