// The crash host's faults with a second fault inside the crash path's own dump step: the
// mending of the platform's dump, or the library's own dump, on the faulting thread or
// on the watch thread that takes a stuck dump over. The library reads and writes the
// dump at given offsets (ReadFile and WriteFile with an OVERLAPPED, through the program's
// import table), and nothing else of the crash path does: those calls fault.
#pragma once

// The platform's dump is written; reading it back for the mending faults.
void FaultWithMendingFaulting();
// The platform's writer fails; the own dump's first write faults.
void FaultWithOwnDumpFaulting();
// The platform's writer waits for ever; the own dump written in its place faults.
void FaultWithOwnDumpFaultingAfterStall();
// The same with 16-24 KB of stack left: the platform's writer runs on the writer thread,
// and the faulting thread waits for it.
void FaultWithOwnDumpFaultingAfterStallOnWriterThread();
