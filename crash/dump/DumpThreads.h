// The threads of the own dump: each of the process's threads but the crash path's own,
// stopped while the dump is written, with its registers and the committed part of its
// stack from its stack pointer up. The faulting thread's registers are the fault's.
// The list comes from the system's process list read into memory reserved at install.
#pragma once

#include <windows.h>

const int kMaxDumpThreads = 256;
// A stack beyond this is cut at its far end: the frames nearest the fault are kept. An
// overflowed stack is kept whole, so that its walk reaches the thread's start.
const DWORD kMaxDumpStackBytes = 64 * 1024 * 1024;

struct DumpThread {
    DWORD dwThreadId;
    ULONG_PTR dwTeb;
    DWORD dwSuspendCount;
    HANDLE hSuspended;  // stopped here and resumed after the dump; NULL for the writing thread
    ULONG_PTR dwStackStart;
    DWORD dwStackBytes;
    CONTEXT context;
    // As the system's thread information gives them; zero where it could not be asked.
    DWORD dwExitStatus;
    ULONG_PTR dwAffinity;
    ULONG_PTR dwStartAddress;
    FILETIME ftCreation;
    FILETIME ftKernel;
    FILETIME ftUser;
};

// Fills at most nMax entries in the order of the system's list; the count. The faulting
// thread is there even when the list can't be read.
int CollectDumpThreads(DumpThread* pThreads, int nMax, DWORD dwFaultThreadId, const CONTEXT* pFaultContext);

// Lets the stopped threads go on and closes their handles.
void ReleaseDumpThreads(DumpThread* pThreads, int nThreads);

// The readable bytes from dwStart up, at most nMax, by the committed pages there.
DWORD ReadableBytesFrom(ULONG_PTR dwStart, DWORD nMax);
