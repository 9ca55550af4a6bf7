#include "AfxDialog.h"

#include "AfxMessagePump.h"
#include "AfxWinApp.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)),
      m_pParentWnd(pParentWnd),
      m_bContinueModal(FALSE),
      m_nModalResult(-1)
{
}

HWND CDialog::FindOwner() const
{
    // Without a parent, the application's main window owns the dialog, unless the dialog
    // is that main window itself. The owner is always a top-level window.
    HWND hWndOwner = m_pParentWnd->GetSafeHwnd();
    if (hWndOwner == NULL)
    {
        CWinApp* pApp = AfxGetApp();
        if (pApp != NULL && pApp->m_pMainWnd != this)
            hWndOwner = pApp->m_pMainWnd->GetSafeHwnd();
    }
    while (hWndOwner != NULL && (::GetWindowLongA(hWndOwner, GWL_STYLE) & WS_CHILD))
        hWndOwner = ::GetParent(hWndOwner);
    return hWndOwner;
}

INT_PTR CDialog::DoModal()
{
    HINSTANCE hInst = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
    HRSRC hResource = ::FindResourceA(hInst, m_lpszTemplateName, RT_DIALOG);
    HGLOBAL hTemplate = hResource != NULL ? ::LoadResource(hInst, hResource) : NULL;
    LPCDLGTEMPLATEA pTemplate = hTemplate != NULL ? (LPCDLGTEMPLATEA)::LockResource(hTemplate) : NULL;
    if (pTemplate == NULL || m_hWnd != NULL)
        return -1;

    HWND hWndOwner = FindOwner();
    BOOL bEnableOwner = FALSE;
    if (hWndOwner != NULL && ::IsWindowEnabled(hWndOwner))
    {
        ::EnableWindow(hWndOwner, FALSE);
        bEnableOwner = TRUE;
    }

    m_bContinueModal = TRUE;
    m_nModalResult = -1;
    // Modeless creation: the loop below, not the system's, runs the dialog.
    HWND hWnd = ::CreateDialogIndirectParamA(hInst, pTemplate, hWndOwner, AfxDlgProc, (LPARAM)this);
    if (hWnd != NULL && m_hWnd != NULL && m_bContinueModal)
    {
        if (!::IsWindowVisible(m_hWnd))
            ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
        RunModalLoop();
    }

    // Hidden before the owner comes back, so that the owner takes the activation.
    if (m_hWnd != NULL)
        ::SetWindowPos(m_hWnd, NULL, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    if (bEnableOwner)
        ::EnableWindow(hWndOwner, TRUE);
    if (hWndOwner != NULL && m_hWnd != NULL && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(hWndOwner);
    DestroyWindow();
    return m_nModalResult;
}

void CDialog::RunModalLoop()
{
    // Each message goes to the window chain from its target up to this dialog.
    MSG msg = {};
    while (m_bContinueModal && m_hWnd != NULL)
    {
        if (!AfxPumpMessage(&msg, m_hWnd))
        {
            // The quit belongs to an outer loop: hand it on and end this one.
            if (msg.message == WM_QUIT)
                ::PostQuitMessage((int)msg.wParam);
            break;
        }
    }
}

void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    m_bContinueModal = FALSE;
    // Wakes the loop should it be waiting.
    if (m_hWnd != NULL)
        ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange* pDX)
{
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST)
        return ::IsDialogMessageA(m_hWnd, pMsg);
    return FALSE;
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg != WM_INITDIALOG)
        return FALSE;
    CDialog* pDlg = (CDialog*)lParam;
    if (pDlg == NULL || !pDlg->SubclassWindow(hWnd))
        return FALSE;
    // OnInitDialog may run a loop of its own; what it holds must outlive that loop's idle time.
    AfxLockTempMaps();
    BOOL bResult = pDlg->OnInitDialog();
    AfxUnlockTempMaps();
    return bResult;
}
