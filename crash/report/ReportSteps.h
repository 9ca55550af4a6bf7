// The steps of a crash report, for the conductor in CrashPath.cpp: the text report, the
// dump and the reporter's start. Each uses only what was gathered before the fault
// (ReportInputs.h), and calls that take no process-wide lock and allocate nothing, but
// for the dump and the reporter's start, which the platform does not offer that way.
#pragma once

#include "CrashReport.h"

#include <windows.h>

// Crash\ErrorLog.txt below the crash folder, section by section, the folders made first.
// FALSE when it can't be created.
BOOL WriteTextReport(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation, const FaultOrigin& origin);

// Writes out what the text report holds so far, after a fault inside it.
void KeepTextReportWritten();

// Crash\Crash.dmp with the fault as one of the thread given; nothing when it can't be
// created.
void WriteDumpFile(EXCEPTION_POINTERS* pExceptionPointers, DWORD dwThreadId);

// Starts Tolvane beside the executable, once; nothing when its path is unknown.
void StartReporter();
