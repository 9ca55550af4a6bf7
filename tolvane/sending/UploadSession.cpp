#include "UploadSession.h"

#include "UploadReply.h"

namespace {

BOOL ToWide(LPCSTR pszText, LPWSTR pszWide, int nSize)
{
    return MultiByteToWideChar(CP_ACP, 0, pszText, -1, pszWide, nSize) > 0;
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
    ReceiveReply(pRequest);
}

}  // namespace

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
        Request request = {hRequest, pState, pResult, pUpload->hCancel,
                           static_cast<DWORD>(pCollector->nTimeoutSeconds) * 1000, FALSE, 0, FALSE,
                           {pUpload->hwndNotify, nItem, 0, 0, 0}};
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
