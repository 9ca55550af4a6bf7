// One request of an asynchronous WinHTTP upload as the sending thread sees it: the state
// WinHTTP's callback fills, the wait for each completion (bounded, and cut short by a
// cancel), and the writing of the form's bytes, whole, with the progress the window shows.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include "CollectorReply.h"
#include "SentFile.h"
#include "UploadResult.h"

const DWORD kChunkSize = 64 * 1024;

// What WinHTTP's callback tells the sending thread about one request, and the buffers
// WinHTTP writes from and reads into. It lives until both the thread and WinHTTP (its
// HANDLE_CLOSING) are done with it: a cancelled thread leaves without waiting for the
// platform, which may still be using a buffer.
struct RequestState {
    LONG nRefs;
    HANDLE hCompleted;  // auto-reset: set at each completion
    volatile DWORD dwStatus;
    volatile DWORD dwError;
    volatile DWORD dwBytes;
    char chunk[kChunkSize];
    char reply[kReplyReadSize];
};

// NULL when there is no memory or no event for it.
RequestState* NewRequestState();
void ReleaseRequestState(RequestState* pState);

// WinHTTP's status callback; the request's context value is its RequestState.
void CALLBACK OnRequestStatus(HINTERNET, DWORD_PTR dwContext, DWORD dwStatus, LPVOID pInfo, DWORD dwInfoLength);

// Counts what went out of one form and tells the window when the permille changes.
struct Progress {
    HWND hwndNotify;
    int nItem;
    ULONGLONG nTotal;
    ULONGLONG nSent;
    WPARAM nPermille;
};

// One request under way: its handle, its state and how far it got.
struct Request {
    HINTERNET hRequest;
    RequestState* pState;
    UploadResult* pResult;
    HANDLE hCancel;
    DWORD dwTimeoutMs;  // the longest wait for one completion
    BOOL bDeadline;     // the reply has begun: no wait goes past dwDeadline (GetTickCount)
    DWORD dwDeadline;
    BOOL bFormOut;      // every byte of the form was written
    Progress progress;
};

// Waits for the completion of the call just made, or for a cancel; the collector's
// silence is bounded by WinHTTP's timeouts and, should they not hold, by the same time
// here, and once the reply has begun by its deadline. FALSE, with the result set, unless
// the completion is the one wanted.
BOOL Await(Request* pRequest, BOOL bCalled, DWORD dwWanted);

// Writes the text, and the first nSize bytes of the file, whole: WinHTTP may take fewer
// bytes than asked.
BOOL WriteText(Request* pRequest, LPCSTR pszText);
BOOL WriteFileData(Request* pRequest, SentFile* pFile, LPCSTR pszShownName);
