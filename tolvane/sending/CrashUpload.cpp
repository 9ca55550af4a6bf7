#include "CrashUpload.h"

#include "CrashClaim.h"
#include "DumpCompression.h"
#include "ReportEnd.h"
#include "ReportProduct.h"
#include "UploadSession.h"

namespace {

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
    fields.bReportCut = IsReportCut(pItem->szReport);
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

// A crash of the store goes only under its claim, and its send is recorded before the
// claim is let go: another Tolvane then finds it sent.
void SendClaimedItem(CrashUpload* pUpload, HINTERNET hSession, int nItem, UploadResult* pResult)
{
    LPCSTR pszFolder = pUpload->items[nItem].szFolder;
    if (pszFolder[0] == '\0') {
        SendItem(pUpload, hSession, nItem, pResult);
        return;
    }
    HANDLE hClaim = INVALID_HANDLE_VALUE;
    switch (ClaimStoredCrash(pszFolder, &hClaim)) {
    case kClaimTaken:
        SetOutcome(pResult, kUploadTakenElsewhere, 0);
        return;
    case kClaimFailed:
        SetOutcome(pResult, kUploadFailed, GetLastError());
        return;
    case kClaimed:
        break;
    }
    SendItem(pUpload, hSession, nItem, pResult);
    // Refused for good: kept, and never sent again (the mark failing, it is still passed
    // over in this send).
    if (pResult->outcome == kUploadRefused && IsRefusedForGood(pResult->dwStatus)) {
        pResult->bRefusedForGood = TRUE;
        MarkCrashRefused(pszFolder, pResult->dwStatus);
    }
    if (pResult->outcome == kUploadSent && !MarkCrashSent(pszFolder, pResult->szCrashId)) {
        pResult->bNotMarked = TRUE;
        // Renamed while still claimed: no other sender can take it in between. Where the
        // platform refuses to rename a folder with an open file in it, after the claim.
        if (!MarkCrashSentByName(pszFolder)) {
            ReleaseClaim(hClaim);
            hClaim = INVALID_HANDLE_VALUE;
            MarkCrashSentByName(pszFolder);
        }
    }
    ReleaseClaim(hClaim);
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
        SendClaimedItem(pUpload, hSession, i, pResult);
        pUpload->result = *pResult;
        // A crash the collector refuses for good does not hold back those after it; any
        // other failure would meet them too.
        if (pResult->outcome != kUploadSent && pResult->outcome != kUploadTakenElsewhere && !pResult->bRefusedForGood)
            break;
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
