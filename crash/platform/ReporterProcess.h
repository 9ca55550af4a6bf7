// The reporter's process, made without the process heap and without the PEB lock.
// CreateProcessW allocates from the process heap and reads the current folder under the
// PEB lock, so another thread holding either, or an overwritten heap, stops it. Here the
// process's parameters are built when the handlers are installed and kept in memory of
// their own, outside every heap, and at the fault NtCreateUserProcess makes the process
// from them: it neither allocates in the process nor takes its locks.
#pragma once

#include <windows.h>

// Builds the parameters from the reporter's application and command line. Not for the
// crash path: it allocates. FALSE when the platform has no such calls (before Windows
// Vista) or anything fails; the reporter is then started by CreateProcessW.
BOOL PrepareReporterProcess(LPCWSTR pszApplication, LPCWSTR pszCommandLine);

// Starts the reporter from the prepared parameters, its window shown, no handle
// inherited, the folder and environment those of the install. FALSE when nothing was
// prepared or the platform refused.
BOOL StartPreparedReporter();
