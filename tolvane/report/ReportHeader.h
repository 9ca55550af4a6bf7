// The two header lines at the start of ErrorLog.txt:
//   "<program> caused <phrase> (0x<code>) "
//   "in module <module> at <cs>:<eip>."
// and, for an uncaught C++ exception, the line after the handler line (the fifth):
//   "Uncaught C++ exception of type <type>[: <what>]"
// Only the first few KB of the report are read: the header is at its start, and a
// report of any size, or any content, must not stall or break the reporter.
#pragma once

#include <windows.h>

// Longest header line shown; a longer one is no header line.
const int kHeaderLineSize = 1024;
// How much of the report is read.
const int kHeaderReadSize = 4096;

enum ReportState {
    kReportRead,        // both header lines found
    kReportMissing,     // no file at the path
    kReportUnreadable,  // the file is there but could not be opened or read
    kReportEmpty,
    kReportGarbled,     // the file does not start with the two header lines
};

struct ReportHeader {
    char szCauseLine[kHeaderLineSize];   // empty unless found
    char szModuleLine[kHeaderLineSize];  // empty unless found
    char szExceptionLine[kHeaderLineSize];  // empty unless found after both header lines
};

// Reads the header of the report at the path. Opens the file for reading only, sharing
// it with every other opener, and never writes to it. A line that is found is kept even
// when the other is not (the state is then kReportGarbled); control characters in it
// are shown as '?'.
ReportState ReadReportHeader(LPCSTR pszReportPath, ReportHeader* pHeader);
