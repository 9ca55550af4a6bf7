// A process whose own threads have all ended, kept alive by the library's threads alone:
// a thread killed where it stood (a vectored handler of the program's that faults on
// every exception, ahead of ours, ends so) leaves no report to write, but the process
// must end as it would without the library. The deadline's watch thread looks after it.
#pragma once

#include <windows.h>

// Notes the installing thread, the program's first; called there once, at install.
void PrepareAbandonCheck();

// Signalled when the installing thread has ended; NULL from then on (and without one).
HANDLE AbandonCheckHandle();

// Called by the watch thread when that handle was signalled, and again after each interval
// it returns: ends the process, with the installing thread's exit code, when no thread is
// left but the library's own. INFINITE: nothing more to look at.
DWORD CheckAbandoned();
