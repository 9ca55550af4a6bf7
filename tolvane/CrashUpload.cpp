#include "CrashUpload.h"

#include "PathText.h"
#include "ReportProduct.h"
#include "UploadForm.h"

namespace {

const DWORD kChunkSize = 64 * 1024;

// A crash file opened for sending, and its size at that moment.
struct SentFile {
    HANDLE hFile;
    ULONGLONG nSize;
    LPCSTR pszName;
};

BOOL OpenSentFile(LPCSTR pszPath, SentFile* pFile)
{
    pFile->pszName = GetFileNamePart(pszPath);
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

void SetErrorOutcome(UploadResult* pResult)
{
    DWORD dwError = GetLastError();
    SetOutcome(pResult, ClassifyUploadError(dwError), dwError);
}

// The request handle goes to whichever side takes it first, so that it is closed once.
void CloseRequest(CrashUpload* pUpload)
{
    HINTERNET hRequest = InterlockedExchangePointer(const_cast<PVOID*>(&pUpload->hRequest), NULL);
    if (hRequest != NULL)
        WinHttpCloseHandle(hRequest);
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
                           WINHTTP_NO_PROXY_BYPASS, 0);
    // The system's proxy settings; Windows before 8.1 knows only WinHTTP's own default.
    HINTERNET hSession = WinHttpOpen(L"Tolvane", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0);
    if (hSession == NULL)
        hSession = WinHttpOpen(L"Tolvane", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0);
    return hSession;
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

// Counts what went out and tells the window when the permille changes.
struct Progress {
    HWND hwndNotify;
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
        PostMessageA(pProgress->hwndNotify, WM_UPLOAD_PROGRESS, nPermille, 0);
    }
}

BOOL WriteText(HINTERNET hRequest, LPCSTR pszText, Progress* pProgress, UploadResult* pResult)
{
    DWORD dwLength = static_cast<DWORD>(lstrlenA(pszText));
    DWORD dwWritten = 0;
    if (!WinHttpWriteData(hRequest, pszText, dwLength, &dwWritten)) {
        SetErrorOutcome(pResult);
        return FALSE;
    }
    AddSent(pProgress, dwWritten);
    return TRUE;
}

// Streams the file's first nSize bytes (its size when it was opened).
BOOL WriteFileData(CrashUpload* pUpload, HINTERNET hRequest, SentFile* pFile, Progress* pProgress)
{
    char chunk[kChunkSize];
    for (ULONGLONG nLeft = pFile->nSize; nLeft > 0;) {
        if (pUpload->nCancelled)
            return FALSE;
        DWORD dwWant = nLeft < kChunkSize ? static_cast<DWORD>(nLeft) : kChunkSize;
        DWORD dwRead = 0;
        if (!ReadFile(pFile->hFile, chunk, dwWant, &dwRead, NULL) || dwRead == 0) {
            SetFileOutcome(&pUpload->result, kUploadFileChanged, pFile->pszName);
            return FALSE;
        }
        DWORD dwWritten = 0;
        if (!WinHttpWriteData(hRequest, chunk, dwRead, &dwWritten)) {
            SetErrorOutcome(&pUpload->result);
            return FALSE;
        }
        AddSent(pProgress, dwWritten);
        nLeft -= dwRead;
    }
    return TRUE;
}

// Reads the reply's first bytes, as many as an id is looked for in; the rest is never read.
void ReadCrashId(HINTERNET hRequest, LPSTR pszCrashId)
{
    char reply[kReplyReadSize];
    int nLength = 0;
    while (nLength < kReplyReadSize) {
        DWORD dwRead = 0;
        if (!WinHttpReadData(hRequest, reply + nLength, kReplyReadSize - nLength, &dwRead) || dwRead == 0)
            break;
        nLength += static_cast<int>(dwRead);
    }
    TakeCrashId(reply, nLength, pszCrashId);
}

void PostForm(CrashUpload* pUpload, HINTERNET hRequest, SentFile* pDump, SentFile* pReport)
{
    UploadResult* pResult = &pUpload->result;
    ReportProduct product;
    ReadReportProduct(pUpload->files.szReport, &product);
    UploadForm form;
    MakeUploadForm(&product, &form);
    WCHAR szContentType[sizeof(form.szContentType)];
    ToWide(form.szContentType, szContentType, sizeof(form.szContentType));

    Progress progress = {pUpload->hwndNotify, 0, 0, 0};
    progress.nTotal = lstrlenA(form.szHead) + pDump->nSize + lstrlenA(form.szMiddle) + pReport->nSize
                      + lstrlenA(form.szTail);
    if (progress.nTotal > 0xFFFFFFFFull) {
        SetOutcome(pResult, kUploadFailed, ERROR_FILE_TOO_LARGE);
        return;
    }
    if (!WinHttpSendRequest(hRequest, szContentType, static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0,
                            static_cast<DWORD>(progress.nTotal), 0)) {
        SetErrorOutcome(pResult);
        return;
    }
    BOOL bWritten = WriteText(hRequest, form.szHead, &progress, pResult)
                    && WriteFileData(pUpload, hRequest, pDump, &progress)
                    && WriteText(hRequest, form.szMiddle, &progress, pResult)
                    && WriteFileData(pUpload, hRequest, pReport, &progress)
                    && WriteText(hRequest, form.szTail, &progress, pResult);
    if (!bWritten)
        return;
    if (!WinHttpReceiveResponse(hRequest, NULL)) {
        SetErrorOutcome(pResult);
        return;
    }
    DWORD dwStatus = 0;
    DWORD dwSize = sizeof(dwStatus);
    if (!WinHttpQueryHeaders(hRequest, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &dwStatus, &dwSize, WINHTTP_NO_HEADER_INDEX)) {
        SetErrorOutcome(pResult);
        return;
    }
    pResult->dwStatus = dwStatus;
    if (dwStatus < 200 || dwStatus > 299) {
        SetOutcome(pResult, kUploadRefused, 0);
        return;
    }
    ReadCrashId(hRequest, pResult->szCrashId);
    SetOutcome(pResult, kUploadSent, 0);
}

void SendToCollector(CrashUpload* pUpload, SentFile* pDump, SentFile* pReport)
{
    UploadResult* pResult = &pUpload->result;
    const CollectorSettings* pCollector = &pUpload->collector;
    HINTERNET hSession = OpenSession(pCollector->address.bSecure);
    if (hSession == NULL) {
        SetErrorOutcome(pResult);
        return;
    }
    int nTimeout = pCollector->nTimeoutSeconds * 1000;
    WCHAR szHost[kCollectorHostSize];
    HINTERNET hConnect = NULL;
    if (WinHttpSetTimeouts(hSession, nTimeout, nTimeout, nTimeout, nTimeout)
        && ToWide(pCollector->address.szHost, szHost, kCollectorHostSize))
        hConnect = WinHttpConnect(hSession, szHost, pCollector->address.nPort, 0);
    HINTERNET hRequest = hConnect ? OpenRequest(hConnect, pCollector) : NULL;
    if (hRequest == NULL) {
        SetErrorOutcome(pResult);
    } else {
        pUpload->hRequest = hRequest;
        if (!pUpload->nCancelled)
            PostForm(pUpload, hRequest, pDump, pReport);
        CloseRequest(pUpload);
    }
    if (hConnect)
        WinHttpCloseHandle(hConnect);
    WinHttpCloseHandle(hSession);
}

void RunUpload(CrashUpload* pUpload)
{
    SentFile dump = {INVALID_HANDLE_VALUE, 0, NULL};
    SentFile report = {INVALID_HANDLE_VALUE, 0, NULL};
    if (!OpenSentFile(pUpload->files.szDump, &dump))
        SetFileOutcome(&pUpload->result, kUploadFileGone, dump.pszName);
    else if (!OpenSentFile(pUpload->files.szReport, &report))
        SetFileOutcome(&pUpload->result, kUploadFileGone, report.pszName);
    else
        SendToCollector(pUpload, &dump, &report);
    CloseSentFile(&dump);
    CloseSentFile(&report);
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
    if (pUpload->nCancelled && pUpload->result.outcome != kUploadSent)
        SetOutcome(&pUpload->result, kUploadCancelled, 0);
    PostMessageA(pUpload->hwndNotify, WM_UPLOAD_DONE, 0, 0);
    return 0;
}

}  // namespace

BOOL StartUpload(CrashUpload* pUpload)
{
    ZeroMemory(&pUpload->result, sizeof(pUpload->result));
    pUpload->result.outcome = kUploadFailed;  // until the thread knows better
    pUpload->nCancelled = 0;
    pUpload->hRequest = NULL;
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
    CloseRequest(pUpload);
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
