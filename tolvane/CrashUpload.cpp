#include "CrashUpload.h"

#include "DumpCompression.h"
#include "PathText.h"
#include "ReportProduct.h"

namespace {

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

RequestState* NewRequestState()
{
    RequestState* pState = static_cast<RequestState*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(RequestState)));
    if (pState == NULL)
        return NULL;
    pState->nRefs = 1;
    pState->hCompleted = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (pState->hCompleted == NULL) {
        HeapFree(GetProcessHeap(), 0, pState);
        return NULL;
    }
    return pState;
}

void ReleaseRequestState(RequestState* pState)
{
    if (InterlockedDecrement(&pState->nRefs) != 0)
        return;
    CloseHandle(pState->hCompleted);
    HeapFree(GetProcessHeap(), 0, pState);
}

void CALLBACK OnRequestStatus(HINTERNET, DWORD_PTR dwContext, DWORD dwStatus, LPVOID pInfo, DWORD dwInfoLength)
{
    RequestState* pState = reinterpret_cast<RequestState*>(dwContext);
    if (pState == NULL)
        return;
    switch (dwStatus) {
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        ReleaseRequestState(pState);
        return;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        pState->dwBytes = 0;
        break;
    case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        pState->dwBytes = pInfo ? *static_cast<DWORD*>(pInfo) : 0;
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        pState->dwBytes = dwInfoLength;
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        pState->dwError = pInfo ? static_cast<WINHTTP_ASYNC_RESULT*>(pInfo)->dwError : ERROR_WINHTTP_INTERNAL_ERROR;
        break;
    default:
        return;
    }
    pState->dwStatus = dwStatus;
    SetEvent(pState->hCompleted);
}

// A crash file opened for sending, and its size at that moment.
struct SentFile {
    HANDLE hFile;
    ULONGLONG nSize;
    char szName[MAX_PATH];
};

BOOL OpenSentFile(LPCSTR pszPath, SentFile* pFile)
{
    lstrcpynA(pFile->szName, GetFileNamePart(pszPath), MAX_PATH);
    pFile->hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (pFile->hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(pFile->hFile, &size)) {
        CloseHandle(pFile->hFile);
        pFile->hFile = INVALID_HANDLE_VALUE;
        return FALSE;
    }
    pFile->nSize = static_cast<ULONGLONG>(size.QuadPart);
    return TRUE;
}

void CloseSentFile(SentFile* pFile)
{
    if (pFile->hFile != INVALID_HANDLE_VALUE)
        CloseHandle(pFile->hFile);
    pFile->hFile = INVALID_HANDLE_VALUE;
}

BOOL RewindSentFile(SentFile* pFile)
{
    LARGE_INTEGER start = {};
    return SetFilePointerEx(pFile->hFile, start, NULL, FILE_BEGIN);
}

void SetOutcome(UploadResult* pResult, UploadOutcome outcome, DWORD dwError)
{
    pResult->outcome = outcome;
    pResult->dwError = dwError;
}

void SetFileOutcome(UploadResult* pResult, UploadOutcome outcome, LPCSTR pszFileName)
{
    SetOutcome(pResult, outcome, 0);
    lstrcpynA(pResult->szFileName, pszFileName, MAX_PATH);
}

void SetErrorOutcome(UploadResult* pResult, DWORD dwError)
{
    SetOutcome(pResult, ClassifyUploadError(dwError), dwError);
}

BOOL ToWide(LPCSTR pszText, LPWSTR pszWide, int nSize)
{
    return MultiByteToWideChar(CP_ACP, 0, pszText, -1, pszWide, nSize) > 0;
}

HINTERNET OpenSession(BOOL bSecure)
{
    // http goes to this computer only, which needs no proxy; and through one the report
    // would cross the network in the clear.
    if (!bSecure)
        return WinHttpOpen(L"Tolvane", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    // The system's proxy settings; Windows before 8.1 knows only WinHTTP's own default.
    HINTERNET hSession = WinHttpOpen(L"Tolvane", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (hSession == NULL)
        hSession = WinHttpOpen(L"Tolvane", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    return hSession;
}

// Counts what went out of one form and tells the window when the permille changes.
struct Progress {
    HWND hwndNotify;
    int nItem;
    ULONGLONG nTotal;
    ULONGLONG nSent;
    WPARAM nPermille;
};

void AddSent(Progress* pProgress, DWORD dwBytes)
{
    pProgress->nSent += dwBytes;
    WPARAM nPermille = static_cast<WPARAM>(pProgress->nSent * 1000 / pProgress->nTotal);
    if (nPermille != pProgress->nPermille) {
        pProgress->nPermille = nPermille;
        PostMessageA(pProgress->hwndNotify, WM_UPLOAD_PROGRESS, nPermille, pProgress->nItem);
    }
}

// One request under way: its handle, its state and how far it got.
struct Request {
    CrashUpload* pUpload;
    HINTERNET hRequest;
    RequestState* pState;
    UploadResult* pResult;
    BOOL bFormOut;  // every byte of the form was written
    Progress progress;
};

// Waits for the completion of the call just made, or for a cancel; the collector's
// silence is bounded by WinHTTP's timeouts and, should they not hold, by the same time
// here. FALSE, with the result set, unless the completion is the one wanted.
BOOL Await(Request* pRequest, BOOL bCalled, DWORD dwWanted)
{
    UploadResult* pResult = pRequest->pResult;
    if (!bCalled) {
        SetErrorOutcome(pResult, GetLastError());
        return FALSE;
    }
    HANDLE handles[2] = {pRequest->pState->hCompleted, pRequest->pUpload->hCancel};
    DWORD dwLimit = static_cast<DWORD>(pRequest->pUpload->collector.nTimeoutSeconds) * 1000;
    DWORD dwWait = WaitForMultipleObjects(2, handles, FALSE, dwLimit);
    if (dwWait == WAIT_OBJECT_0 + 1) {
        SetOutcome(pResult, pRequest->bFormOut ? kUploadCancelledAfterForm : kUploadCancelled, 0);
        return FALSE;
    }
    if (dwWait != WAIT_OBJECT_0) {
        SetErrorOutcome(pResult, dwWait == WAIT_TIMEOUT ? ERROR_WINHTTP_TIMEOUT : GetLastError());
        return FALSE;
    }
    if (pRequest->pState->dwStatus == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
        SetErrorOutcome(pResult, pRequest->pState->dwError);
        return FALSE;
    }
    if (pRequest->pState->dwStatus != dwWanted) {
        SetOutcome(pResult, kUploadFailed, ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    return TRUE;
}

// Writes the bytes (already in the state's chunk) whole: WinHTTP may take fewer than asked.
BOOL WriteChunk(Request* pRequest, DWORD dwLength)
{
    for (DWORD dwDone = 0; dwDone < dwLength;) {
        DWORD dwLeft = dwLength - dwDone;
        if (!Await(pRequest, WinHttpWriteData(pRequest->hRequest, pRequest->pState->chunk + dwDone, dwLeft, NULL),
                   WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE))
            return FALSE;
        DWORD dwWritten = pRequest->pState->dwBytes;
        if (dwWritten == 0 || dwWritten > dwLeft) {
            SetOutcome(pRequest->pResult, kUploadBroke, 0);
            return FALSE;
        }
        dwDone += dwWritten;
        AddSent(&pRequest->progress, dwWritten);
    }
    return TRUE;
}

BOOL WriteText(Request* pRequest, LPCSTR pszText)
{
    for (DWORD dwLeft = static_cast<DWORD>(lstrlenA(pszText)); dwLeft > 0;) {
        DWORD dwPiece = dwLeft < kChunkSize ? dwLeft : kChunkSize;
        CopyMemory(pRequest->pState->chunk, pszText, dwPiece);
        if (!WriteChunk(pRequest, dwPiece))
            return FALSE;
        pszText += dwPiece;
        dwLeft -= dwPiece;
    }
    return TRUE;
}

// Streams the file's first nSize bytes (its size when it was opened).
BOOL WriteFileData(Request* pRequest, SentFile* pFile, LPCSTR pszShownName)
{
    for (ULONGLONG nLeft = pFile->nSize; nLeft > 0;) {
        DWORD dwWant = nLeft < kChunkSize ? static_cast<DWORD>(nLeft) : kChunkSize;
        DWORD dwRead = 0;
        if (!ReadFile(pFile->hFile, pRequest->pState->chunk, dwWant, &dwRead, NULL) || dwRead == 0) {
            SetFileOutcome(pRequest->pResult, kUploadFileChanged, pszShownName);
            return FALSE;
        }
        if (!WriteChunk(pRequest, dwRead))
            return FALSE;
        nLeft -= dwRead;
    }
    return TRUE;
}

// Reads the reply's first bytes, as many as an id is looked for in; the rest is never read.
// The collector has taken the crash by now: a reply that breaks off only shortens the id.
void ReadCrashId(Request* pRequest, LPSTR pszCrashId)
{
    UploadResult ignored = {};
    UploadResult* pResult = pRequest->pResult;
    pRequest->pResult = &ignored;
    int nLength = 0;
    while (nLength < kReplyReadSize) {
        if (!Await(pRequest, WinHttpQueryDataAvailable(pRequest->hRequest, NULL),
                   WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE)
            || pRequest->pState->dwBytes == 0)
            break;
        DWORD dwWant = pRequest->pState->dwBytes;
        if (dwWant > static_cast<DWORD>(kReplyReadSize - nLength))
            dwWant = kReplyReadSize - nLength;
        if (!Await(pRequest, WinHttpReadData(pRequest->hRequest, pRequest->pState->reply + nLength, dwWant, NULL),
                   WINHTTP_CALLBACK_STATUS_READ_COMPLETE)
            || pRequest->pState->dwBytes == 0)
            break;
        nLength += static_cast<int>(pRequest->pState->dwBytes);
    }
    TakeCrashId(pRequest->pState->reply, nLength, pszCrashId);
    pRequest->pResult = pResult;
}

// Makes the request; certificate checks stay on, as WinHTTP has them.
HINTERNET OpenRequest(HINTERNET hConnect, const CollectorSettings* pCollector)
{
    WCHAR szPath[kCollectorUrlSize];
    if (!ToWide(pCollector->address.szPath, szPath, kCollectorUrlSize))
        return NULL;
    HINTERNET hRequest = WinHttpOpenRequest(hConnect, L"POST", szPath, NULL, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            pCollector->address.bSecure ? WINHTTP_FLAG_SECURE : 0);
    if (hRequest == NULL)
        return NULL;
    // A redirect is not followed: the form could not go out again behind it, and none may
    // lead from https to http.
    DWORD dwPolicy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    // Wine waits for the answer without end unless told.
    DWORD dwTimeout = static_cast<DWORD>(pCollector->nTimeoutSeconds) * 1000;
    if (!WinHttpSetOption(hRequest, WINHTTP_OPTION_REDIRECT_POLICY, &dwPolicy, sizeof(dwPolicy))
        || !WinHttpSetOption(hRequest, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &dwTimeout, sizeof(dwTimeout))) {
        WinHttpCloseHandle(hRequest);
        return NULL;
    }
    return hRequest;
}

// Hands the request its state; from here on WinHTTP holds a reference until HANDLE_CLOSING.
BOOL AttachState(HINTERNET hRequest, RequestState* pState)
{
    DWORD_PTR dwContext = reinterpret_cast<DWORD_PTR>(pState);
    if (!WinHttpSetOption(hRequest, WINHTTP_OPTION_CONTEXT_VALUE, &dwContext, sizeof(dwContext)))
        return FALSE;
    if (WinHttpSetStatusCallback(hRequest, OnRequestStatus,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES, 0)
        == WINHTTP_INVALID_STATUS_CALLBACK)
        return FALSE;
    InterlockedIncrement(&pState->nRefs);
    return TRUE;
}

// The form's texts around the two files, the files, and the collector's answer.
void PostForm(Request* pRequest, const UploadForm* pForm, SentFile* pDump, SentFile* pReport)
{
    UploadResult* pResult = pRequest->pResult;
    WCHAR szContentType[sizeof(pForm->szContentType)];
    ToWide(pForm->szContentType, szContentType, sizeof(pForm->szContentType));
    Progress* pProgress = &pRequest->progress;
    pProgress->nTotal = lstrlenA(pForm->szHead) + pDump->nSize + lstrlenA(pForm->szMiddle) + pReport->nSize
                        + lstrlenA(pForm->szTail);
    if (pProgress->nTotal > 0xFFFFFFFFull) {
        SetOutcome(pResult, kUploadFailed, ERROR_FILE_TOO_LARGE);
        return;
    }
    DWORD_PTR dwContext = reinterpret_cast<DWORD_PTR>(pRequest->pState);
    if (!Await(pRequest,
               WinHttpSendRequest(pRequest->hRequest, szContentType, static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA,
                                  0, static_cast<DWORD>(pProgress->nTotal), dwContext),
               WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE))
        return;
    BOOL bWritten = WriteText(pRequest, pForm->szHead) && WriteFileData(pRequest, pDump, kDumpFileName)
                    && WriteText(pRequest, pForm->szMiddle) && WriteFileData(pRequest, pReport, kReportFileName)
                    && WriteText(pRequest, pForm->szTail);
    if (!bWritten)
        return;
    pRequest->bFormOut = TRUE;
    if (!Await(pRequest, WinHttpReceiveResponse(pRequest->hRequest, NULL), WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE))
        return;
    DWORD dwStatus = 0;
    DWORD dwSize = sizeof(dwStatus);
    if (!WinHttpQueryHeaders(pRequest->hRequest, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &dwStatus, &dwSize, WINHTTP_NO_HEADER_INDEX)) {
        SetErrorOutcome(pResult, GetLastError());
        return;
    }
    pResult->dwStatus = dwStatus;
    if (dwStatus < 200 || dwStatus > 299) {
        SetOutcome(pResult, kUploadRefused, 0);
        return;
    }
    ReadCrashId(pRequest, pResult->szCrashId);
    SetOutcome(pResult, kUploadSent, 0);
}

// One POST of the form on a connection of its own.
void SendForm(CrashUpload* pUpload, HINTERNET hSession, int nItem, const UploadForm* pForm, SentFile* pDump,
              SentFile* pReport, UploadResult* pResult)
{
    const CollectorSettings* pCollector = &pUpload->collector;
    WCHAR szHost[kCollectorHostSize];
    HINTERNET hConnect = NULL;
    if (ToWide(pCollector->address.szHost, szHost, kCollectorHostSize))
        hConnect = WinHttpConnect(hSession, szHost, pCollector->address.nPort, 0);
    RequestState* pState = hConnect ? NewRequestState() : NULL;
    HINTERNET hRequest = pState ? OpenRequest(hConnect, pCollector) : NULL;
    if (hRequest == NULL || !AttachState(hRequest, pState)) {
        SetErrorOutcome(pResult, GetLastError());
    } else {
        Request request = {pUpload, hRequest, pState, pResult, FALSE, {pUpload->hwndNotify, nItem, 0, 0, 0}};
        PostForm(&request, pForm, pDump, pReport);
    }
    // Closing aborts whatever WinHTTP still does for the request; its state goes when
    // WinHTTP says the handle is closing.
    if (hRequest)
        WinHttpCloseHandle(hRequest);
    if (pState)
        ReleaseRequestState(pState);
    if (hConnect)
        WinHttpCloseHandle(hConnect);
}

// A temporary file for the compressed dump; FALSE when none could be named.
BOOL GetCompressedDumpPath(LPSTR pszPath)
{
    char szTemp[MAX_PATH];
    DWORD dwLength = GetTempPathA(MAX_PATH, szTemp);
    return dwLength > 0 && dwLength < MAX_PATH && GetTempFileNameA(szTemp, "tvz", 0, pszPath) != 0;
}

// Sends one crash: compressed when the settings say so, and once more plain when the
// collector refuses the compressed form as one it does not read (400, 415).
void SendItem(CrashUpload* pUpload, HINTERNET hSession, int nItem, UploadResult* pResult)
{
    const UploadItem* pItem = &pUpload->items[nItem];
    SentFile dump = {INVALID_HANDLE_VALUE, 0, ""};
    SentFile report = {INVALID_HANDLE_VALUE, 0, ""};
    SentFile packed = {INVALID_HANDLE_VALUE, 0, ""};
    char szPacked[MAX_PATH] = "";
    FormFields fields;
    ZeroMemory(&fields, sizeof(fields));
    ReadReportProduct(pItem->szReport, &fields.product);
    if (pItem->bWithFields) {
        lstrcpynA(fields.szComments, pUpload->szComments, kCommentsSize);
        lstrcpynA(fields.szEmail, pUpload->szEmail, kEmailSize);
    }
    UploadForm form;
    if (!OpenSentFile(pItem->szDump, &dump)) {
        SetFileOutcome(pResult, kUploadFileGone, kDumpFileName);
    } else if (!OpenSentFile(pItem->szReport, &report)) {
        SetFileOutcome(pResult, kUploadFileGone, kReportFileName);
    } else {
        ULONGLONG nPackedSize = 0;
        BOOL bPacked = pUpload->collector.bGzip && GetCompressedDumpPath(szPacked)
                       && GzipFile(pItem->szDump, dump.nSize, szPacked, &pUpload->nCancelled, &nPackedSize)
                       && OpenSentFile(szPacked, &packed);
        if (pUpload->nCancelled) {
            SetOutcome(pResult, kUploadCancelled, 0);
        } else if (!MakeUploadForm(&fields, bPacked, &form)) {
            SetOutcome(pResult, kUploadNoBoundary, GetLastError());
        } else {
            SendForm(pUpload, hSession, nItem, &form, bPacked ? &packed : &dump, &report, pResult);
            BOOL bUnread = pResult->outcome == kUploadRefused && (pResult->dwStatus == 400 || pResult->dwStatus == 415);
            if (bPacked && bUnread && RewindSentFile(&report) && MakeUploadForm(&fields, FALSE, &form)) {
                ZeroMemory(pResult, sizeof(*pResult));
                pResult->bSentPlain = TRUE;
                SendForm(pUpload, hSession, nItem, &form, &dump, &report, pResult);
            }
        }
    }
    CloseSentFile(&packed);
    CloseSentFile(&dump);
    CloseSentFile(&report);
    if (szPacked[0] != '\0')
        DeleteFileA(szPacked);
}

void RunUpload(CrashUpload* pUpload)
{
    const CollectorSettings* pCollector = &pUpload->collector;
    HINTERNET hSession = OpenSession(pCollector->address.bSecure);
    int nTimeout = pCollector->nTimeoutSeconds * 1000;
    if (hSession == NULL || !WinHttpSetTimeouts(hSession, nTimeout, nTimeout, nTimeout, nTimeout)) {
        SetErrorOutcome(&pUpload->result, GetLastError());
        if (hSession)
            WinHttpCloseHandle(hSession);
        return;
    }
    for (int i = 0; i < pUpload->nItems; ++i) {
        UploadResult* pResult = &pUpload->results[i];
        SetOutcome(pResult, kUploadFailed, 0);
        SendItem(pUpload, hSession, i, pResult);
        pUpload->result = *pResult;
        if (pResult->outcome != kUploadSent)
            break;
        // Kept beside the crash, so that it is never sent again.
        if (pUpload->items[i].szFolder[0] != '\0')
            MarkCrashSent(pUpload->items[i].szFolder, pResult->szCrashId);
        pUpload->nSent = i + 1;
    }
    WinHttpCloseHandle(hSession);
}

struct ThreadStart {
    CrashUpload* pUpload;
    HANDLE hRunning;
};

DWORD WINAPI UploadThread(LPVOID pParameter)
{
    ThreadStart* pStart = static_cast<ThreadStart*>(pParameter);
    CrashUpload* pUpload = pStart->pUpload;
    // Wine 8 kills a process that ends while one of its threads is still being started:
    // the window goes on only once this thread runs.
    SetEvent(pStart->hRunning);
    RunUpload(pUpload);
    PostMessageA(pUpload->hwndNotify, WM_UPLOAD_DONE, 0, 0);
    return 0;
}

}  // namespace

BOOL StartUpload(CrashUpload* pUpload)
{
    ZeroMemory(&pUpload->result, sizeof(pUpload->result));
    ZeroMemory(pUpload->results, sizeof(pUpload->results));
    pUpload->result.outcome = kUploadFailed;  // until the thread knows better
    pUpload->nSent = 0;
    pUpload->nCancelled = 0;
    if (pUpload->hCancel == NULL)
        pUpload->hCancel = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (pUpload->hCancel == NULL || !ResetEvent(pUpload->hCancel))
        return FALSE;
    ThreadStart start = {pUpload, CreateEventA(NULL, TRUE, FALSE, NULL)};
    if (start.hRunning == NULL)
        return FALSE;
    pUpload->hThread = CreateThread(NULL, 0, UploadThread, &start, 0, NULL);
    if (pUpload->hThread != NULL)
        WaitForSingleObject(start.hRunning, INFINITE);
    CloseHandle(start.hRunning);
    return pUpload->hThread != NULL;
}

void CancelUpload(CrashUpload* pUpload)
{
    InterlockedExchange(&pUpload->nCancelled, 1);
    if (pUpload->hCancel)
        SetEvent(pUpload->hCancel);
}

void FinishUpload(CrashUpload* pUpload)
{
    if (pUpload->hThread == NULL)
        return;
    WaitForSingleObject(pUpload->hThread, INFINITE);
    CloseHandle(pUpload->hThread);
    pUpload->hThread = NULL;
}

UploadOutcome ClassifyUploadError(DWORD dwError)
{
    switch (dwError) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case WSAECONNREFUSED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
        return kUploadNoConnection;
    // Wine hands on the socket's own codes where Windows gives WinHTTP's.
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
        return kUploadTimedOut;
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return kUploadBroke;
    // Wine reports a certificate it does not trust as a failed secure channel.
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        return kUploadNotVerified;
    }
    return kUploadFailed;
}
