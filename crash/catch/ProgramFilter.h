// The unhandled-exception filter belongs to the process, and ours stays in place: a filter
// that the program or one of its DLLs sets later is kept here instead of replacing ours,
// and ours asks it first. Without that, a later filter would switch our reports off, and
// a fault it repairs would be ours to report before it could say so.
#pragma once

#include <windows.h>

// Sets ours and sends every later SetUnhandledExceptionFilter here. Called once at install.
// FALSE when the setter could not be taken over: a later filter then replaces ours.
BOOL KeepOwnFilter(LPTOP_LEVEL_EXCEPTION_FILTER pfnOwn);

// TRUE once the program set a filter of its own (or NULL) after ours.
BOOL ProgramSetFilter();

// Asks the program's filter, on the faulting thread. TRUE when it repaired the fault
// (EXCEPTION_CONTINUE_EXECUTION). FALSE when there is none, when it declines or takes the
// fault, and when it faults itself. Should it end the process (TerminateProcess), the
// report is written first, with pszLocation as its handler line.
BOOL ProgramFilterRepairs(EXCEPTION_POINTERS* pPointers, LPCSTR pszLocation);

// TRUE on the thread while it asks the program's filter: a filter that chains to the one
// it replaced (ours) then comes back to ours, which must leave the decision to it.
BOOL IsAskingProgramFilter();
