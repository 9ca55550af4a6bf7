// Records every call that the program's own code (the crash library linked into it
// among it) makes to a heap function once the crash writer has traced its first step,
// "Brakmoor: Exception caught.": one line "<function> <bytes>" per call, in
// "<own exe path>.allocations", written at the call.
#pragma once

// Patches the import table; the log file is empty until the first counted call.
void StartAllocationLog();

// Makes the log's trace hook call HeapAlloc once, for 24 bytes, through the program's
// import table right after the first trace: a heap call the log must show.
void AllocateOnceAtFirstTrace();
