/*
 * Runs the main dialog's modal loop and drives it from a thread timer. The timer callback receives
 * no context pointer, so RunMainDialog leaves the dialog, the step and the deadline in globals,
 * which limits it to one run at a time.
 */
#include "InProcessDialog.h"

namespace apptest {
namespace {

const UINT kStepIntervalMs = 50;

CTolvaneTestDlg* g_pDialog;
const std::function<bool(CTolvaneTestDlg&)>* g_pStep;
DWORD g_dwStart;
DWORD g_dwTimeoutMs;
bool g_bDone;

VOID CALLBACK OnStepTimer(HWND, UINT, UINT_PTR nTimer, DWORD)
{
    // A tick before DoModal has created the window, or after the step has succeeded, does nothing.
    if (g_bDone || g_pDialog->m_hWnd == NULL)
        return;
    bool bTimedOut = GetTickCount() - g_dwStart > g_dwTimeoutMs;
    // Past the deadline the step is not called again and g_bDone stays false, which RunMainDialog
    // returns.
    if (bTimedOut || (*g_pStep)(*g_pDialog)) {
        g_bDone = !bTimedOut;
        KillTimer(NULL, nTimer);
        PostMessageA(g_pDialog->m_hWnd, WM_COMMAND, IDCANCEL, 0);
    }
}

// The framework's state and the one application object of the process.
CWinApp& Application()
{
    static BOOL s_bInitialized = AfxInitialize(FALSE, _MFC_VER);
    static CWinApp s_app;
    (void)s_bInitialized;
    return s_app;
}

}  // namespace

bool RunMainDialog(const std::function<bool(CTolvaneTestDlg&)>& step, DWORD timeoutMs)
{
    CWinApp& app = Application();
    CTolvaneTestDlg dlg(NULL);
    g_pDialog = &dlg;
    g_pStep = &step;
    g_dwStart = GetTickCount();
    g_dwTimeoutMs = timeoutMs;
    g_bDone = false;
    UINT_PTR nTimer = SetTimer(NULL, 0, kStepIntervalMs, OnStepTimer);
    app.m_pMainWnd = &dlg;
    dlg.DoModal();
    KillTimer(NULL, nTimer);
    g_pDialog = NULL;
    return g_bDone;
}

}  // namespace apptest
