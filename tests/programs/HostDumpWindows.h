// The crash host's faults with the platform's writer as it is without the library's
// choice of memory: every thread keeps the code around its instruction pointer, so the
// writer gives two copies of one range for threads waiting at one instruction, and made-up
// bytes at 0 for a call there. The mending has to take them out.
#pragma once

// Two more threads waiting in Sleep at one instruction, then a write through null.
void FaultWithEveryWindowOfThreadsWaitingAlike();
// A call to address 0.
void FaultByCallWithEveryWindow();
