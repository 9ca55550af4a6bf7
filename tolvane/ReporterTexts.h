// The sentences the reporter's window shows, one place for all of them.
#pragma once

#include <windows.h>

#include "CrashSummary.h"
#include "CrashUpload.h"

// "<name> has crashed." or, without a name, a sentence saying that it is not known.
void FormatProgramSentence(const CrashSummary* pSummary, LPSTR pszBuffer, int nSize);

// What is wrong with the report, or "" when its header was read.
LPCSTR GetReportNote(const CrashSummary* pSummary);

// What is wrong with the dump, or "" when it is there (or there is no path to show).
LPCSTR GetDumpNote(const CrashSummary* pSummary);

// What Send report sends and where: both files with their sizes and the collector's host;
// or, when one of them is not there, that nothing can be sent.
void FormatSendLine(const CrashSummary* pSummary, LPSTR pszBuffer, int nSize);

// The sentence for the end of a send.
void FormatUploadSentence(const UploadResult* pResult, int nTimeoutSeconds, LPSTR pszBuffer, int nSize);

extern const char kReportNotOpened[];
extern const char kFolderNotOpened[];
extern const char kCollectorRefusedNote[];
extern const char kSending[];
extern const char kSendCancelled[];
