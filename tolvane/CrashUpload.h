// Sending crashes to the collector: one POST of the upload form per crash over
// asynchronous WinHTTP, on a thread of its own so that the window stays responsive. The
// crashes go oldest first, each once; a crash the collector took gets its id written
// beside it in the store. The thread posts its progress and its end to the window, which
// may cancel it at any time: the thread then closes the request and ends at once, without
// waiting for the platform to finish what it was doing. The files are read, a piece at a
// time, and never changed.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include "CollectorReply.h"
#include "CollectorSettings.h"
#include "CrashStore.h"
#include "UploadForm.h"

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
    kUploadFailed,       // anything else; dwError says what
};

struct UploadResult {
    UploadOutcome outcome;
    DWORD dwStatus;                      // the HTTP status, once the collector answered
    DWORD dwError;                       // the platform's error code, when one ended it
    char szFileName[MAX_PATH];           // the file that was gone or changed
    char szCrashId[kCrashIdLength + 1];  // from the collector's reply, as TakeCrashId takes it
    BOOL bSentPlain;                     // the plain form went out after the compressed one was refused
};

// One crash to send: a folder of the store, or the writer's own files when they could not
// be stored (szFolder empty: no id is kept then).
struct UploadItem {
    char szFolder[MAX_PATH];
    char szReport[MAX_PATH];
    char szDump[MAX_PATH];
    BOOL bWithFields;  // the tester's comment and e-mail go with this one (the crash at hand)
};

struct CrashUpload {
    // Set by the window before the start.
    CollectorSettings collector;
    HWND hwndNotify;
    char szComments[kCommentsSize];
    char szEmail[kEmailSize];
    int nItems;
    UploadItem items[kMaxStoredCrashes];
    // Shared between the window and the thread.
    volatile LONG nCancelled;
    HANDLE hCancel;  // set by CancelUpload
    HANDLE hThread;
    // Written by the thread before it posts WM_UPLOAD_DONE.
    int nSent;             // how many items, from the first, the collector took
    UploadResult result;   // of the last item tried
    UploadResult results[kMaxStoredCrashes];
};

// Starts the thread and waits until it runs. FALSE when it could not be started.
BOOL StartUpload(CrashUpload* pUpload);

// From the window's thread: stops the transfer. The thread ends at once and posts
// WM_UPLOAD_DONE, with kUploadCancelled (or kUploadCancelledAfterForm) unless the
// collector had already answered.
void CancelUpload(CrashUpload* pUpload);

// After WM_UPLOAD_DONE: waits for the thread's last instructions and releases it.
void FinishUpload(CrashUpload* pUpload);

// What a platform error code means for the person sending.
UploadOutcome ClassifyUploadError(DWORD dwError);
