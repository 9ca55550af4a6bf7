// The crash host's faults in hostile states of the process: another thread holding the
// process heap's lock, every heap's lock, the loader lock or the PEB lock for ever; the
// process heap overwritten; a second fault in the shutdown after the report, inside the
// dump or inside the reporter's start; a dump that never finishes; a fault in a global
// constructor. Each main-thread fault is a write through null in the caller, recorded
// as the other faults are (HostRecords.h), raised only once the state holds.
#pragma once

void FaultWithHeapLocked();
void FaultWithAllHeapsLocked();
// Loads LoaderLockFixture.dll (beside the executable) on another thread, whose DllMain
// signals the event it names (LoaderLockFixture.h) and then waits for ever.
void FaultInLoaderLock();
void FaultWithPebLocked();
void FaultOnBrokenProcessHeap();
// Arms FaultAtExitWhenArmed, then faults.
void FaultThenFaultAtExit();
// Called by the host's ExitInstance: faults when FaultThenFaultAtExit ran.
void FaultAtExitWhenArmed();
// The crash library's call of MiniDumpWriteDump (through the program's import table)
// faults, respectively waits for ever; its start of the reporter's process faults.
void FaultWithDumpFaulting();
void FaultWithDumpHanging();
// The dump keeps the processor busy for 12 s, past its first bound, and is then written.
void FaultWithDumpSlow();
void FaultWithReporterStartFaulting();
// A stack overflow whose dump, on the library's writer thread, faults.
void OverflowWithDumpFaulting();

// A debug-output monitor's objects (its buffer and events) made by the host, and another
// thread holding the monitor's mutex for ever, as a monitor's stuck client would.
void FaultWithMonitorStuck();
// A monitor's objects made by the host, and the monitor never sets DBWIN_BUFFER_READY:
// it never takes a text.
void FaultWithMonitorNeverReady();
// A second fault inside the text report itself, respectively a text report that never
// ends: the report's formatting call (wvsprintfA, through the program's import table)
// faults, respectively waits for ever, at its fifth call.
void FaultWithTextFaulting();
void FaultWithTextHanging();

// For a global object's constructor: faults when the first word after the program's
// name in GetCommandLineA() is "ctorfault"; returns otherwise.
void FaultInConstructorWhenAsked();
