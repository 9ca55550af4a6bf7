#include "UploadReply.h"

namespace {

// Reads the reply's first bytes, as many as an id is looked for in; the rest is never read.
// The collector has taken the crash by now: a reply that breaks off, or runs past its
// deadline, only shortens the id.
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

}  // namespace

void ReceiveReply(Request* pRequest)
{
    UploadResult* pResult = pRequest->pResult;
    pRequest->bDeadline = TRUE;
    pRequest->dwDeadline = GetTickCount() + pRequest->dwTimeoutMs;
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
