// The dump stage of a report: Crash\Crash.dmp by the platform's writer first, mended so
// that a minidump processor reads it whole; the own dump in its place when the platform's
// writer fails, faults, or stops making progress. With little stack left on the faulting
// thread, the platform's writer runs on the writer thread's stack instead. The
// stage's entry, WriteDumpFile, is declared with the report's other steps.
#pragma once

#include <windows.h>

// At install: the room kept for the dump and the reporter, the own dump's memory, the
// event a waiting thread is woken by.
void PrepareDumpStage();

// For the deadline, asked each time the dump's bound passes: FALSE once the thread that
// writes the dump has stood in a wait without processor time for 300 ms (a lock held at
// the fault), has used none for 2 s wherever it stands, or has written for
// kDumpLongestMs in all.
BOOL IsDumpProgressing();

// The watch thread's fallback for a dump past its bound: the thread writing it is held
// while the own dump is written in its place, and the file is closed under it. TRUE when
// the faulting thread waits for the dump and goes on to the reporter itself (also when
// the own dump faulted); FALSE when it can't (it is the one stopped), or no platform dump
// was underway.
BOOL TakeOverStalledDump();
