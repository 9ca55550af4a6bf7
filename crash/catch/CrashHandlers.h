// The handlers for the deaths that no guard of the program sees: a fault in a thread
// outside every guard (also after a library set a filter of its own: ProgramFilter.h; at
// a callback boundary of the platform, or with the thread's frame-handler chain smashed:
// VectoredCatch.h), an uncaught C++ exception (and std::terminate however reached,
// a pure virtual call among them), abort(), and the writer thread that reports a stack
// overflow. Each writes the one report of the process as a guarded fault does and ends
// the process with exit code -1; with a debugger attached the fault goes on to it.
#pragma once

#include <windows.h>

// The handler lines of their reports.
#define CRASH_UNHANDLED_LOCATION "ExceptionAttacher - unhandled exception filter"
#define CRASH_TERMINATE_LOCATION "ExceptionAttacher - terminate handler"
#define CRASH_ABORT_LOCATION "ExceptionAttacher - abort handler"
#define CRASH_VECTORED_LOCATION "ExceptionAttacher - vectored exception handler"

// Call once at start, before the program starts threads of its own (the guarded entry of
// crash_main does it before InitApplication). Later calls do nothing. FALSE when the
// writer thread could not be made: a stack overflow is then written on what is left of
// the overflowed stack.
BOOL InstallCrashHandlers();

// WriteCrashReport for an exception a handler of ours caught, with the note of a GCC throw
// on x64 (CppExceptionNote.h).
int WriteCaughtReport(EXCEPTION_POINTERS* pPointers, LPCSTR pszLocation);

// For a program without the guarded entry, at namespace scope in one of its source files:
// the handlers are then installed before the program's global constructors run, so that
// a fault in one of them is reported too.
//   CRASH_HANDLERS_BEFORE_CONSTRUCTORS()
#define CRASH_HANDLERS_BEFORE_CONSTRUCTORS() \
    __attribute__((constructor(101))) static void InstallCrashHandlersBeforeConstructors() { InstallCrashHandlers(); }
