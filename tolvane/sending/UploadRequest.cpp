#include "UploadRequest.h"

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

namespace {

void AddSent(Progress* pProgress, DWORD dwBytes)
{
    pProgress->nSent += dwBytes;
    WPARAM nPermille = static_cast<WPARAM>(pProgress->nSent * 1000 / pProgress->nTotal);
    if (nPermille != pProgress->nPermille) {
        pProgress->nPermille = nPermille;
        PostMessageA(pProgress->hwndNotify, WM_UPLOAD_PROGRESS, nPermille, pProgress->nItem);
    }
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

}  // namespace

BOOL Await(Request* pRequest, BOOL bCalled, DWORD dwWanted)
{
    UploadResult* pResult = pRequest->pResult;
    if (!bCalled) {
        SetErrorOutcome(pResult, GetLastError());
        return FALSE;
    }
    HANDLE handles[2] = {pRequest->pState->hCompleted, pRequest->hCancel};
    DWORD dwLimit = pRequest->dwTimeoutMs;
    if (pRequest->bDeadline) {
        // A collector that trickles its reply a byte at a time meets each single wait's
        // bound again and again; the whole reply has one.
        DWORD dwLeft = pRequest->dwDeadline - GetTickCount();
        if (static_cast<LONG>(dwLeft) <= 0)
            dwLeft = 0;
        if (dwLeft < dwLimit)
            dwLimit = dwLeft;
    }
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
