// The sentences the reporter's window shows, one place for all of them.
#pragma once

#include <windows.h>

#include "CrashSummary.h"

// "<name> has crashed." or, without a name, a sentence saying that it is not known.
void FormatProgramSentence(const CrashSummary* pSummary, LPSTR pszBuffer, int nSize);

// What is wrong with the report, or "" when its header was read.
LPCSTR GetReportNote(const CrashSummary* pSummary);

// What is wrong with the dump, or "" when it is there (or there is no path to show).
LPCSTR GetDumpNote(const CrashSummary* pSummary);

extern const char kReportNotOpened[];
extern const char kFolderNotOpened[];
