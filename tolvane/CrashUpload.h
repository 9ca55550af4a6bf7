// Sending the crash files to the collector: one POST of the upload form over WinHTTP, on a
// thread of its own so that the window stays responsive. The thread posts its progress and
// its end to the window, which may cancel it at any time. The files are read, a piece at
// a time, and never changed.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include "CollectorReply.h"
#include "CollectorSettings.h"
#include "CrashFiles.h"

// Posted to the window while the form goes out: wParam is the permille sent so far.
#define WM_UPLOAD_PROGRESS (WM_APP + 1)
// Posted to the window when the thread is done; the upload's result is then filled in.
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
    kUploadCancelled,
    kUploadFailed,       // anything else; dwError says what
};

struct UploadResult {
    UploadOutcome outcome;
    DWORD dwStatus;                      // the HTTP status, once the collector answered
    DWORD dwError;                       // the platform's error code, when one ended it
    char szFileName[MAX_PATH];           // the file that was gone or changed
    char szCrashId[kCrashIdLength + 1];  // from the collector's reply, as TakeCrashId takes it
};

struct CrashUpload {
    // Set by the window before the start.
    CollectorSettings collector;
    CrashFiles files;
    HWND hwndNotify;
    // Shared between the window and the thread.
    volatile LONG nCancelled;
    HINTERNET volatile hRequest;  // closed once, by whichever side takes it first
    HANDLE hThread;
    // Written by the thread before it posts WM_UPLOAD_DONE.
    UploadResult result;
};

// Starts the thread and waits until it runs. FALSE when it could not be started.
BOOL StartUpload(CrashUpload* pUpload);

// From the window's thread: stops the transfer at once (closing the request aborts what
// WinHTTP is doing). The thread still posts WM_UPLOAD_DONE, with kUploadCancelled unless
// the collector had already taken the report.
void CancelUpload(CrashUpload* pUpload);

// After WM_UPLOAD_DONE: waits for the thread's last instructions and releases it.
void FinishUpload(CrashUpload* pUpload);

// What a platform error code means for the person sending.
UploadOutcome ClassifyUploadError(DWORD dwError);
