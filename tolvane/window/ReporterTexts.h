// The sentences the reporter's window shows, one place for all of them.
#pragma once

#include <windows.h>

#include "CrashSummary.h"
#include "CrashUpload.h"

// "<name> has crashed." or, without a name, a sentence saying that it is not known.
void FormatProgramSentence(const CrashSummary* pSummary, LPSTR pszBuffer, int nSize);

// What is wrong with the report (it was cut short, say), or "" when its header was read
// and it is whole.
LPCSTR GetReportNote(const CrashSummary* pSummary);

// What is wrong with the dump, or "" when it is there (or there is no path to show).
LPCSTR GetDumpNote(const CrashSummary* pSummary);

// What the next press of Send report sends, for the lines that list it.
struct SendListing {
    LPCSTR pszHost;
    BOOL bCurrent;  // the crash at hand goes (it is there whole and was not sent)
    BOOL bCurrentSent;
    LPCSTR pszCurrentId;  // the id it got, when sent
    BOOL bCurrentRefused;  // refused for good before: it does not go again
    DWORD dwRefusedStatus;
    BOOL bReportCut;       // the crash at hand's report lacks its end marker
    BOOL bNotKept;         // the shared files are another program's: nothing of this crash is there
    ULONGLONG nReportSize;
    ULONGLONG nDumpSize;
    BOOL bGzip;
    LPCSTR pszProduct;
    LPCSTR pszVersion;
    int nCommentBytes;  // 0: no comment goes
    LPCSTR pszEmail;    // "": no e-mail goes
    int nEarlier;
    ULONGLONG nEarlierBytes;
};

// Exactly what leaves the machine, and where: the crash's files with their sizes, the
// fields of the form, and the earlier crashes that go with it; or why nothing can go.
void FormatSendLine(const SendListing* pListing, LPSTR pszBuffer, int nSize);

// The sentence for the end of a send. nSent of nItems crashes were sent; the result is
// that of the last one tried, which is the crash at hand when all went.
void FormatUploadSentence(const UploadResult* pResult, int nSent, int nItems, int nTimeoutSeconds,
                          LPSTR pszBuffer, int nSize);

// What the window adds to a send's sentence for the earlier crashes that the collector
// refused for good: the first of them, by its store name's UTC time, the status and its
// reason, and how many more.
void FormatRefusalSentence(LPCSTR pszName, DWORD dwStatus, int nMore, LPSTR pszBuffer, int nSize);

extern const char kReportNotOpened[];
extern const char kFolderNotOpened[];
extern const char kCollectorRefusedNote[];
extern const char kSending[];
extern const char kSentMarkNotWritten[];
extern const char kSendCancelled[];
extern const char kSendCancelledAfterForm[];
