// How the send of one crash ended, as the window tells it, the platform's error codes
// sorted into those endings, and the messages the sending thread posts to the window.
#pragma once

#include <windows.h>

#include "CollectorReply.h"

// Posted to the window while a form goes out: wParam is the permille of it sent so far,
// lParam the index of the crash in the upload's list.
#define WM_UPLOAD_PROGRESS (WM_APP + 1)
// Posted to the window when the thread is done; the upload's results are then filled in.
#define WM_UPLOAD_DONE (WM_APP + 2)

enum UploadOutcome {
    kUploadSent,         // the collector answered with a 2xx status
    kUploadRefused,      // it answered with another status (a redirect included: none is followed)
    kUploadNoConnection,
    kUploadTimedOut,
    kUploadBroke,        // the connection broke off before the collector answered
    kUploadNotVerified,  // the secure connection failed: its certificate could not be verified
    kUploadFileGone,     // a crash file could not be opened
    kUploadFileChanged,  // a crash file got shorter while it was being sent
    kUploadNoBoundary,   // no random form boundary could be had: nothing went out
    kUploadCancelled,
    kUploadCancelledAfterForm,  // cancelled once the whole form had gone out: it may have arrived
    kUploadTakenElsewhere,      // another Tolvane sends it, or has sent it: not sent from here
    kUploadFailed,       // anything else; dwError says what
};

struct UploadResult {
    UploadOutcome outcome;
    DWORD dwStatus;                      // the HTTP status, once the collector answered
    DWORD dwError;                       // the platform's error code, when one ended it
    char szFileName[MAX_PATH];           // the file that was gone or changed
    char szCrashId[kCrashIdLength + 1];  // from the collector's reply, as TakeCrashId takes it
    BOOL bSentPlain;                     // the plain form went out after the compressed one was refused
    BOOL bNotMarked;                     // sent, but its sent mark could not be written in the store
    BOOL bRefusedForGood;                // refused with a status that no later try changes
};

void SetOutcome(UploadResult* pResult, UploadOutcome outcome, DWORD dwError);
void SetFileOutcome(UploadResult* pResult, UploadOutcome outcome, LPCSTR pszFileName);
// The outcome that the platform's error code means.
void SetErrorOutcome(UploadResult* pResult, DWORD dwError);

// What a platform error code means for the person sending.
UploadOutcome ClassifyUploadError(DWORD dwError);
