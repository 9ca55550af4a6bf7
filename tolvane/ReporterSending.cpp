#include "ReporterSending.h"

#include <commctrl.h>

#include "CrashUpload.h"
#include "ReporterTexts.h"
#include "TolvaneIds.h"

namespace {

struct SendingState {
    const CrashSummary* pSummary;
    CrashUpload upload;
    BOOL bThreadRunning;  // until its WM_UPLOAD_DONE; no new send starts before
    BOOL bCancelled;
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

void StartSending(HWND hwnd)
{
    CrashUpload* pUpload = &s_state.upload;
    pUpload->collector = s_state.pSummary->collector;
    pUpload->files = s_state.pSummary->files;
    pUpload->hwndNotify = hwnd;
    SendDlgItemMessageA(hwnd, IDC_SEND_PROGRESS, PBM_SETPOS, 0, 0);
    if (!StartUpload(pUpload)) {
        UploadResult result = {};
        result.outcome = kUploadFailed;
        result.dwError = GetLastError();
        char szSentence[256];
        FormatUploadSentence(&result, 0, szSentence, sizeof(szSentence));
        SetDlgItemTextA(hwnd, IDC_SEND_OUTCOME, szSentence);
        return;
    }
    s_state.bThreadRunning = TRUE;
    s_state.bCancelled = FALSE;
    SetDlgItemTextA(hwnd, IDC_SEND_OUTCOME, kSending);
    SetSendButton(hwnd, "Cancel", TRUE);
}

}  // namespace

void ShowSendingPart(HWND hwnd, const CrashSummary* pSummary)
{
    s_state.pSummary = pSummary;
    SendDlgItemMessageA(hwnd, IDC_SEND_PROGRESS, PBM_SETRANGE32, 0, 1000);
    if (pSummary->collector.state != kCollectorReady) {
        SetDlgItemTextA(hwnd, IDC_SEND_LINE, kCollectorRefusedNote);
        ShowWindow(GetDlgItem(hwnd, IDC_SEND), SW_HIDE);
        EnableWindow(GetDlgItem(hwnd, IDC_SEND), FALSE);
        ShowWindow(GetDlgItem(hwnd, IDC_SEND_PROGRESS), SW_HIDE);
        return;
    }
    char szLine[512];
    FormatSendLine(pSummary, szLine, sizeof(szLine));
    SetDlgItemTextA(hwnd, IDC_SEND_LINE, szLine);
    EnableWindow(GetDlgItem(hwnd, IDC_SEND), pSummary->bBothFilesThere);
}

void OnSendButton(HWND hwnd)
{
    if (!s_state.bThreadRunning) {
        StartSending(hwnd);
        return;
    }
    if (s_state.bCancelled)
        return;
    // The window says so at once; the thread's end is still waited for before another send.
    CancelUpload(&s_state.upload);
    s_state.bCancelled = TRUE;
    SetDlgItemTextA(hwnd, IDC_SEND_OUTCOME, kSendCancelled);
    SetSendButton(hwnd, "&Send report", FALSE);
}

void OnUploadProgress(HWND hwnd, WPARAM nPermille)
{
    if (s_state.bThreadRunning && !s_state.bCancelled)
        SendDlgItemMessageA(hwnd, IDC_SEND_PROGRESS, PBM_SETPOS, nPermille, 0);
}

void OnUploadDone(HWND hwnd)
{
    if (!s_state.bThreadRunning)
        return;
    FinishUpload(&s_state.upload);
    s_state.bThreadRunning = FALSE;
    const UploadResult* pResult = &s_state.upload.result;
    // A cancel that came too late to stop it still leaves the report sent.
    if (!s_state.bCancelled || pResult->outcome == kUploadSent) {
        char szSentence[256];
        FormatUploadSentence(pResult, s_state.upload.collector.nTimeoutSeconds, szSentence, sizeof(szSentence));
        SetDlgItemTextA(hwnd, IDC_SEND_OUTCOME, szSentence);
    }
    if (pResult->outcome == kUploadSent)
        SendDlgItemMessageA(hwnd, IDC_SEND_PROGRESS, PBM_SETPOS, 1000, 0);
    SetSendButton(hwnd, "&Send report", TRUE);
}

void CancelSending()
{
    if (s_state.bThreadRunning)
        CancelUpload(&s_state.upload);
}
