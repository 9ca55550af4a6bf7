#include "ReporterDialog.h"

#include <commctrl.h>

#include "CrashUpload.h"
#include "ReporterSending.h"
#include "ReporterTexts.h"
#include "ShellActions.h"
#include "TolvaneIds.h"

namespace {

void ShowSummary(HWND hwnd, const CrashSummary* pSummary)
{
    char szProgram[MAX_PATH + 64];
    FormatProgramSentence(pSummary, szProgram, sizeof(szProgram));
    SetDlgItemTextA(hwnd, IDC_PROGRAM, szProgram);
    SetDlgItemTextA(hwnd, IDC_CAUSE_LINE, pSummary->header.szCauseLine);
    SetDlgItemTextA(hwnd, IDC_MODULE_LINE, pSummary->header.szModuleLine);
    SetDlgItemTextA(hwnd, IDC_REPORT_NOTE, GetReportNote(pSummary));
    // The exception line takes the note's place: a whole report that holds one has no note.
    BOOL bException = pSummary->header.szExceptionLine[0] != '\0' && !pSummary->bReportCut;
    SetDlgItemTextA(hwnd, IDC_EXCEPTION_LINE, pSummary->header.szExceptionLine);
    ShowWindow(GetDlgItem(hwnd, IDC_EXCEPTION_LINE), bException ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(hwnd, IDC_REPORT_NOTE), bException ? SW_HIDE : SW_SHOW);
    SetDlgItemTextA(hwnd, IDC_REPORT_PATH, pSummary->files.szReport);
    SetDlgItemTextA(hwnd, IDC_DUMP_PATH, pSummary->files.szDump);
    SetDlgItemTextA(hwnd, IDC_DUMP_NOTE, GetDumpNote(pSummary));

    BOOL bReportThere = pSummary->bPathsKnown && pSummary->report != kReportMissing;
    EnableWindow(GetDlgItem(hwnd, IDC_OPEN_REPORT), bReportThere);
    EnableWindow(GetDlgItem(hwnd, IDC_OPEN_FOLDER),
                 pSummary->bPathsKnown && FolderExists(pSummary->files.szFolder));
    if (pSummary->collector.state != kNoCollector)
        ShowSendingPart(hwnd, pSummary);
}

void ShowActionResult(HWND hwnd, BOOL bOpened, LPCSTR pszFailure)
{
    SetDlgItemTextA(hwnd, IDC_ACTION_NOTE, bOpened ? "" : pszFailure);
    if (!bOpened)
        MessageBeep(MB_ICONWARNING);
}

const CrashSummary* GetSummary(HWND hwnd)
{
    return reinterpret_cast<const CrashSummary*>(GetWindowLongPtrA(hwnd, DWLP_USER));
}

INT_PTR CALLBACK ReporterDialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        ShowSummary(hwnd, reinterpret_cast<const CrashSummary*>(lParam));
        // Someone who has just seen a program vanish should see why at once; Close has
        // the focus so that the first line is not shown selected.
        SetForegroundWindow(hwnd);
        SetFocus(GetDlgItem(hwnd, IDCANCEL));
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDCANCEL:
            CancelSending();
            EndDialog(hwnd, 0);
            break;
        case IDC_SEND:
            OnSendButton(hwnd);
            break;
        case IDC_COMMENTS:
        case IDC_EMAIL:
            if (HIWORD(wParam) == EN_CHANGE)
                OnSendFieldsChanged(hwnd);
            break;
        case IDC_OPEN_REPORT:
            ShowActionResult(hwnd, OpenReportInViewer(hwnd, GetSummary(hwnd)->files.szReport),
                             kReportNotOpened);
            break;
        case IDC_OPEN_FOLDER:
            ShowActionResult(hwnd, OpenFolderInShell(hwnd, GetSummary(hwnd)->files.szFolder),
                             kFolderNotOpened);
            break;
        }
        return TRUE;
    case WM_CLOSE:
        CancelSending();
        EndDialog(hwnd, 0);
        return TRUE;
    case WM_UPLOAD_PROGRESS:
        OnUploadProgress(hwnd, wParam, lParam);
        return TRUE;
    case WM_UPLOAD_DONE:
        OnUploadDone(hwnd);
        return TRUE;
    }
    return FALSE;
}

BOOL RegisterReporterClass(HINSTANCE hInstance)
{
    WNDCLASSEXA windowClass;
    ZeroMemory(&windowClass, sizeof(windowClass));
    windowClass.cbSize = sizeof(windowClass);
    // A dialog of its own class still needs the platform's dialog procedure and room
    // for the dialog's window words.
    windowClass.lpfnWndProc = DefDlgProcA;
    windowClass.cbWndExtra = DLGWINDOWEXTRA;
    windowClass.hInstance = hInstance;
    windowClass.hIcon = LoadIconA(NULL, IDI_ERROR);
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = TOLVANE_WINDOW_CLASS;
    return RegisterClassExA(&windowClass) != 0;
}

}  // namespace

BOOL RunReporterDialog(HINSTANCE hInstance, const CrashSummary* pSummary)
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    if (!RegisterReporterClass(hInstance))
        return FALSE;
    // Without a collector the window is the one without a trace of sending.
    int nTemplate = pSummary->collector.state == kNoCollector ? IDD_REPORTER : IDD_REPORTER_SENDING;
    INT_PTR nResult = DialogBoxParamA(hInstance, MAKEINTRESOURCEA(nTemplate), NULL,
                                      ReporterDialogProc, reinterpret_cast<LPARAM>(pSummary));
    return nResult != -1;
}
