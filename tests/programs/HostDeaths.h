// The crash host's deaths outside every guard of its own, for the crash handlers: faults
// in other threads, uncaught C++ exceptions, abort, std::terminate, a pure virtual call,
// a stack overflow, a fault after the heap was overrun, and two faults at once. Each
// records the thread that is about to die (HostRecords.h) and never returns.
#pragma once

void DieInCreatedThread();
void DieInCreatedThreadInCode();
void DieInBeginThreadEx();
void DieOfUncaughtException();
void DieOfUncaughtInt();
void DieOfUncaughtInCreatedThread();
void DieOfUncaughtInStdThread();
void DieOfAbort();
void DieOfTerminate();
void DieOfPureVirtualCall();
void DieOfStackOverflow();
void DieAfterHeapOverrun();
// The main thread faults; while its report is being written, a second thread faults
// too and is seen waiting in the crash handlers before the report goes on. Every trace
// goes to "<own exe path>.traces" as "<thread id> <text>", and the second thread's id as
// "second <thread id>".
void DieTwiceAtOnce();
