#include "ReporterSending.h"

#include <commctrl.h>
#include <stdio.h>

#include "CrashUpload.h"
#include "DumpCompression.h"
#include "PathText.h"
#include "ReporterTexts.h"
#include "TolvaneIds.h"

namespace {

// A crash that the next press sends, and what it weighs.
struct PendingCrash {
    UploadItem item;
    ULONGLONG nBytes;
    BOOL bCurrent;
};

struct SendingState {
    const CrashSummary* pSummary;
    CrashUpload upload;
    BOOL bThreadRunning;  // until its WM_UPLOAD_DONE; no new send starts before
    BOOL bCancelled;
    int nPending;         // oldest first; the crash at hand last
    PendingCrash pending[kMaxStoredCrashes + 1];
    BOOL bCurrentSent;
    BOOL bCurrentRefused;  // refused for good, now or before: not offered again
    DWORD dwRefusedStatus;
    BOOL bSentHere;   // by this window: the outcome's sentence says so, the line nothing more
    BOOL bNotMarked;  // a crash went whose sent mark could not be written
    char szCurrentId[kCrashIdLength + 1];
};

SendingState s_state;

void SetSendButton(HWND hwnd, LPCSTR pszText, BOOL bEnabled)
{
    HWND hwndButton = GetDlgItem(hwnd, IDC_SEND);
    SetWindowTextA(hwndButton, pszText);
    // A disabled button keeps no focus: the keyboard goes on from Close.
    if (!bEnabled && GetFocus() == hwndButton)
        SetFocus(GetDlgItem(hwnd, IDCANCEL));
    EnableWindow(hwndButton, bEnabled);
}

void AddPending(LPCSTR pszFolder, LPCSTR pszReport, LPCSTR pszDump, ULONGLONG nBytes, BOOL bCurrent)
{
    if (s_state.nPending >= kMaxStoredCrashes)
        return;
    PendingCrash* pCrash = &s_state.pending[s_state.nPending++];
    ZeroMemory(pCrash, sizeof(*pCrash));
    lstrcpynA(pCrash->item.szFolder, pszFolder, MAX_PATH);
    lstrcpynA(pCrash->item.szReport, pszReport, MAX_PATH);
    lstrcpynA(pCrash->item.szDump, pszDump, MAX_PATH);
    pCrash->item.bWithFields = bCurrent;
    pCrash->nBytes = nBytes;
    pCrash->bCurrent = bCurrent;
}

// The comment as UTF-8, whatever the system's code page (collectors read UTF-8), and as
// it goes into the form; its length in bytes.
int ReadComments(HWND hwnd, LPSTR pszComments, int nSize)
{
    static WCHAR s_szWide[kCommentsSize];
    static char s_szTyped[kCommentsSize];
    pszComments[0] = '\0';
    if (GetDlgItemTextW(hwnd, IDC_COMMENTS, s_szWide, kCommentsSize) == 0)
        return 0;
    if (WideCharToMultiByte(CP_UTF8, 0, s_szWide, -1, s_szTyped, sizeof(s_szTyped), NULL, NULL) <= 0)
        return 0;
    CleanComments(s_szTyped, pszComments, nSize);
    return lstrlenA(pszComments);
}

void ReadEmail(HWND hwnd, LPSTR pszEmail, int nSize)
{
    char szTyped[kEmailSize];
    GetDlgItemTextA(hwnd, IDC_EMAIL, szTyped, sizeof(szTyped));
    CleanFormValue(szTyped, pszEmail, nSize);
}

void ShowSendLine(HWND hwnd)
{
    if (s_state.bSentHere) {
        SetDlgItemTextA(hwnd, IDC_SEND_LINE, s_state.bNotMarked ? kSentMarkNotWritten : "");
        return;
    }
    const CrashSummary* pSummary = s_state.pSummary;
    SendListing listing = {};
    listing.pszHost = pSummary->collector.address.szHost;
    listing.bGzip = pSummary->collector.bGzip;
    listing.nReportSize = pSummary->nReportSize;
    listing.nDumpSize = pSummary->nDumpSize;
    listing.pszProduct = pSummary->product.szName;
    listing.pszVersion = pSummary->product.szVersion;
    listing.bCurrentSent = s_state.bCurrentSent;
    listing.pszCurrentId = s_state.szCurrentId;
    listing.bCurrentRefused = s_state.bCurrentRefused;
    listing.dwRefusedStatus = s_state.dwRefusedStatus;
    listing.bReportCut = pSummary->bReportCut;
    listing.bNotKept = pSummary->bOthersCrash;
    for (int i = 0; i < s_state.nPending; ++i) {
        if (s_state.pending[i].bCurrent) {
            listing.bCurrent = TRUE;
        } else {
            ++listing.nEarlier;
            listing.nEarlierBytes += s_state.pending[i].nBytes;
        }
    }
    static char s_szComments[kCommentsSize];
    listing.nCommentBytes = ReadComments(hwnd, s_szComments, kCommentsSize);
    char szEmail[kEmailSize];
    ReadEmail(hwnd, szEmail, sizeof(szEmail));
    listing.pszEmail = szEmail;
    char szLine[2048];
    FormatSendLine(&listing, szLine, sizeof(szLine));
    SetDlgItemTextA(hwnd, IDC_SEND_LINE, szLine);
}

void StartSending(HWND hwnd)
{
    const CrashSummary* pSummary = s_state.pSummary;
    CrashUpload* pUpload = &s_state.upload;
    pUpload->collector = pSummary->collector;
    pUpload->hwndNotify = hwnd;
    ReadComments(hwnd, pUpload->szComments, kCommentsSize);
    ReadEmail(hwnd, pUpload->szEmail, kEmailSize);
    // The address is remembered for the next crash; the comment belongs to this one.
    if (pSummary->bIniPath && lstrcmpA(pUpload->szEmail, pSummary->szEmail) != 0)
        RememberTesterEmail(pSummary->szIniPath, pUpload->szEmail);
    pUpload->nItems = s_state.nPending;
    for (int i = 0; i < s_state.nPending; ++i)
        pUpload->items[i] = s_state.pending[i].item;
    SendDlgItemMessageA(hwnd, IDC_SEND_PROGRESS, PBM_SETPOS, 0, 0);
    if (!StartUpload(pUpload)) {
        UploadResult result = {};
        result.outcome = kUploadFailed;
        result.dwError = GetLastError();
        char szSentence[512];
        FormatUploadSentence(&result, 0, 1, 0, szSentence, sizeof(szSentence));
        SetDlgItemTextA(hwnd, IDC_SEND_OUTCOME, szSentence);
        return;
    }
    s_state.bThreadRunning = TRUE;
    s_state.bCancelled = FALSE;
    SetDlgItemTextA(hwnd, IDC_SEND_OUTCOME, kSending);
    SetSendButton(hwnd, "Cancel", TRUE);
}

// How the send ended; earlier crashes refused for good are named after it and do not
// count among those that went.
void FormatSendSentence(const CrashUpload* pUpload, LPSTR pszBuffer, int nSize)
{
    int nRefused = 0;
    int nFirstRefused = -1;
    for (int i = 0; i < pUpload->nSent; ++i) {
        if (pUpload->results[i].bRefusedForGood && !s_state.pending[i].bCurrent) {
            if (nFirstRefused < 0)
                nFirstRefused = i;
            ++nRefused;
        }
    }
    FormatUploadSentence(&pUpload->result, pUpload->nSent - nRefused, pUpload->nItems - nRefused,
                         pUpload->collector.nTimeoutSeconds, pszBuffer, nSize);
    if (nFirstRefused < 0)
        return;
    char szRefusal[512];
    FormatRefusalSentence(GetFileNamePart(pUpload->items[nFirstRefused].szFolder),
                          pUpload->results[nFirstRefused].dwStatus, nRefused - 1, szRefusal, sizeof(szRefusal));
    int nLength = lstrlenA(pszBuffer);
    snprintf(pszBuffer + nLength, nSize - nLength, " %s", szRefusal);
}

// After a send: what went is off the list; a button with nothing left to send says so.
void ShowWhatIsLeft(HWND hwnd)
{
    int nSent = s_state.upload.nSent;
    for (int i = 0; i < nSent; ++i) {
        if (s_state.upload.results[i].bNotMarked)
            s_state.bNotMarked = TRUE;
        const UploadResult* pResult = &s_state.upload.results[i];
        if (s_state.pending[i].bCurrent && pResult->bRefusedForGood) {
            s_state.bCurrentRefused = TRUE;
            s_state.dwRefusedStatus = pResult->dwStatus;
        } else if (s_state.pending[i].bCurrent) {
            s_state.bCurrentSent = TRUE;
            s_state.bSentHere = TRUE;
            lstrcpynA(s_state.szCurrentId, pResult->szCrashId, sizeof(s_state.szCurrentId));
        }
    }
    MoveMemory(&s_state.pending[0], &s_state.pending[nSent], (s_state.nPending - nSent) * sizeof(PendingCrash));
    s_state.nPending -= nSent;
    if (s_state.nPending == 0) {
        SetSendButton(hwnd, s_state.bCurrentRefused ? "Refused" : "Sent", FALSE);
        EnableWindow(GetDlgItem(hwnd, IDC_COMMENTS), FALSE);
        EnableWindow(GetDlgItem(hwnd, IDC_EMAIL), FALSE);
    } else {
        SetSendButton(hwnd, "&Send report", TRUE);
    }
}

}  // namespace

void ShowSendingPart(HWND hwnd, const CrashSummary* pSummary)
{
    s_state.pSummary = pSummary;
    SendDlgItemMessageA(hwnd, IDC_SEND_PROGRESS, PBM_SETRANGE32, 0, 1000);
    if (pSummary->collector.state != kCollectorReady) {
        SetDlgItemTextA(hwnd, IDC_SEND_LINE, kCollectorRefusedNote);
        const int hidden[] = {IDC_SEND, IDC_SEND_PROGRESS, IDC_COMMENTS, IDC_EMAIL, IDC_COMMENTS_LABEL,
                              IDC_EMAIL_LABEL};
        for (int nId : hidden) {
            ShowWindow(GetDlgItem(hwnd, nId), SW_HIDE);
            EnableWindow(GetDlgItem(hwnd, nId), FALSE);
        }
        return;
    }
    SendDlgItemMessageA(hwnd, IDC_COMMENTS, EM_LIMITTEXT, kCommentsSize / 3 - 1, 0);
    SendDlgItemMessageA(hwnd, IDC_EMAIL, EM_LIMITTEXT, kEmailSize - 1, 0);
    SetDlgItemTextA(hwnd, IDC_EMAIL, pSummary->szEmail);
    for (int i = 0; i < pSummary->nEarlier; ++i) {
        const StoredCrash* pCrash = &pSummary->earlier[i];
        // What will go: the dump gzipped when the settings say so.
        ULONGLONG nDumpBytes = pCrash->nDumpSize;
        ULONGLONG nGzipped = 0;
        if (pSummary->collector.bGzip && MeasureGzip(pCrash->szDump, pCrash->nDumpSize, &nGzipped))
            nDumpBytes = nGzipped;
        AddPending(pCrash->szFolder, pCrash->szReport, pCrash->szDump, pCrash->nReportSize + nDumpBytes, FALSE);
    }
    s_state.bCurrentSent = pSummary->bStored && pSummary->current.bSent;
    s_state.bCurrentRefused = pSummary->bStored && pSummary->current.bRefused && !s_state.bCurrentSent;
    s_state.dwRefusedStatus = pSummary->current.dwRefusedStatus;
    lstrcpynA(s_state.szCurrentId, pSummary->current.szCrashId, sizeof(s_state.szCurrentId));
    if (pSummary->bBothFilesThere && !s_state.bCurrentSent && !s_state.bCurrentRefused)
        AddPending(pSummary->bStored ? pSummary->current.szFolder : "", pSummary->files.szReport,
                   pSummary->files.szDump, pSummary->nReportSize + pSummary->nDumpSize, TRUE);
    ShowSendLine(hwnd);
    if ((s_state.bCurrentSent || s_state.bCurrentRefused) && s_state.nPending == 0)
        SetSendButton(hwnd, s_state.bCurrentSent ? "Sent" : "Refused", FALSE);
    else
        EnableWindow(GetDlgItem(hwnd, IDC_SEND), s_state.nPending > 0);
}

void OnSendFieldsChanged(HWND hwnd)
{
    if (s_state.pSummary != NULL && s_state.pSummary->collector.state == kCollectorReady)
        ShowSendLine(hwnd);
}

void OnSendButton(HWND hwnd)
{
    if (!s_state.bThreadRunning) {
        if (s_state.nPending > 0)
            StartSending(hwnd);
        return;
    }
    if (s_state.bCancelled)
        return;
    // The window says so at once; the thread ends at once too, and is waited for before
    // another send.
    CancelUpload(&s_state.upload);
    s_state.bCancelled = TRUE;
    SetDlgItemTextA(hwnd, IDC_SEND_OUTCOME, kSendCancelled);
    SetSendButton(hwnd, "&Send report", FALSE);
}

void OnUploadProgress(HWND hwnd, WPARAM nPermille, LPARAM nItem)
{
    if (!s_state.bThreadRunning || s_state.bCancelled || nItem < 0 || nItem >= s_state.upload.nItems)
        return;
    // One bar for all: each crash its share.
    WPARAM nPosition = (static_cast<WPARAM>(nItem) * 1000 + nPermille) / s_state.upload.nItems;
    SendDlgItemMessageA(hwnd, IDC_SEND_PROGRESS, PBM_SETPOS, nPosition, 0);
}

void OnUploadDone(HWND hwnd)
{
    if (!s_state.bThreadRunning)
        return;
    FinishUpload(&s_state.upload);
    s_state.bThreadRunning = FALSE;
    const CrashUpload* pUpload = &s_state.upload;
    const UploadResult* pResult = &pUpload->result;
    // A cancel that came too late to stop it still leaves the report sent; one that came
    // after the whole form went out says that it may have arrived.
    if (!s_state.bCancelled || pResult->outcome == kUploadSent || pResult->outcome == kUploadCancelledAfterForm
        || pUpload->nSent > 0) {
        char szSentence[1024];
        FormatSendSentence(pUpload, szSentence, sizeof(szSentence));
        SetDlgItemTextA(hwnd, IDC_SEND_OUTCOME, szSentence);
    }
    if (pUpload->nSent == pUpload->nItems)
        SendDlgItemMessageA(hwnd, IDC_SEND_PROGRESS, PBM_SETPOS, 1000, 0);
    ShowWhatIsLeft(hwnd);
    ShowSendLine(hwnd);
}

void CancelSending()
{
    if (s_state.bThreadRunning)
        CancelUpload(&s_state.upload);
}
