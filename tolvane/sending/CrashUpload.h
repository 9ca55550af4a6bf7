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
#include "UploadResult.h"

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
    int nSent;             // how many items, from the first, are done: taken, or refused for good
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
