// The crash report procedure: WriteCrashReport writes ErrorLog.txt and Crash.dmp into
// the crash folder and starts the reporter Tolvane; the routines it alone uses for the
// exception's phrase, the register block and the minidump.
#pragma once

#include <windows.h>

// Called from an exception filter with the fault's pointers. Writes the report once
// per process. Returns EXCEPTION_EXECUTE_HANDLER when the report was written (and the
// reporter's start attempted), EXCEPTION_CONTINUE_SEARCH on every later call, when
// ErrorLog.txt can't be created, and when a debugger is attached.
int WriteCrashReport(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation);

// The English phrase of an exception code ("an Access Violation"); "an Unknown
// exception type" for codes outside the table.
LPCSTR DescribeException(DWORD dwCode);

// "\r\nContext:\r\n" and the four register lines of the context.
void WriteRegisterSection(HANDLE hReportFile, const CONTEXT* pContext);

// A MiniDumpNormal dump of this process, with the fault as its exception stream.
void WriteMiniDump(HANDLE hDumpFile, EXCEPTION_POINTERS* pExceptionPointers);
