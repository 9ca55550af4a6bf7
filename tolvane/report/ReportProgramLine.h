// Which program a report is of: the line after "Error occurred at ..." names the crashed
// program's path, "<path>, run by <user>.". The shared Crash\ files are the last crash of
// any program of the user, so Tolvane files them in its program's store only when they
// are not another program's.
#pragma once

#include <windows.h>

// TRUE when the report's program line names a program other than the one at that path
// (compared without case, and once more by the long form of both paths). A report without
// a program line in its first 4 KB names none: FALSE.
BOOL ReportNamesAnotherProgram(LPCSTR pszReportPath, LPCSTR pszProgramPath);
