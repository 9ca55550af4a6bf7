// System information section of the crash report: when the fault happened, which
// program and user ran, the operating system, processors and memory. Also the local
// date and time text that this section and the module list show.
#pragma once

#include <windows.h>

// Writes the section's eleven lines through ReportPrintf.
void WriteSystemSection(HANDLE hReportFile);

// The UTC time as local "month/day/year hh:mm:ss" at the two-second resolution of the
// DOS format, into pszText (at least 20 chars). Empty when a conversion fails, as it
// does outside the years 1980 to 2107.
void FormatFileTime(FILETIME ftTime, LPSTR pszText);

// A byte count in MiB, rounded up to the next whole MiB.
DWORD BytesToMegabytes(DWORD dwBytes);
