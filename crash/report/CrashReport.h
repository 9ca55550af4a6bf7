// The crash report procedure: WriteCrashReport writes ErrorLog.txt and Crash.dmp into
// the crash folder and starts the reporter Tolvane; the routines of the exception's
// phrase, the register block and a plain minidump.
#pragma once

#include <windows.h>

// Called from an exception filter with the fault's pointers. Writes the report once
// per process. Returns EXCEPTION_EXECUTE_HANDLER when the report was written (and the
// reporter's start attempted), EXCEPTION_CONTINUE_SEARCH on every later call, when
// ErrorLog.txt can't be created, and when a debugger is attached.
// A stack overflow is written by the writer thread that InstallCrashHandlers made, since
// the overflowed thread has no stack left for it; once that report is written the
// process ends there with exit code -1. Without the writer thread it is written here.
int WriteCrashReport(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation);

// The thread whose fault a report describes, for reports written on another thread or
// with a note.
struct FaultOrigin {
    DWORD dwThreadId;      // named as the faulting thread in the dump
    ULONG_PTR nStackBase;  // the upper end of its stack, where the stack dump stops
    LPCSTR pszNote;        // one more line after the handler line, or NULL
};

// The running thread, with an optional note.
FaultOrigin CurrentThreadOrigin(LPCSTR pszNote);

// WriteCrashReport for the thread that origin names, on the running thread.
int WriteFaultReport(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation, const FaultOrigin& origin);

// The English phrase of an exception code ("an Access Violation"); "an Unknown
// exception type" for codes outside the table.
LPCSTR DescribeException(DWORD dwCode);

// "\r\nContext:\r\n" and the four register lines of the context.
void WriteRegisterSection(HANDLE hReportFile, const CONTEXT* pContext);

// A MiniDumpNormal dump of this process, with the fault as its exception stream on the
// running thread. Kept for programs that dump from a filter of their own: the crash path
// writes its dump in DumpStage.h, bounded and mended.
void WriteMiniDump(HANDLE hDumpFile, EXCEPTION_POINTERS* pExceptionPointers);
