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
      m_nModalResult(-1),
      m_dwTemplateStyle(0)
{
}

// The style of a dialog template of either layout: an extended template begins with its
// version 1 and the signature 0xFFFF, and holds its style after the help id and the
// extended style.
static DWORD TemplateStyle(LPCDLGTEMPLATEA pTemplate)
{
    const WORD* pWords = reinterpret_cast<const WORD*>(pTemplate);
    if (pWords[0] == 1 && pWords[1] == 0xFFFF)
        return *reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(pTemplate) + 12);
    return pTemplate->style;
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
    m_dwTemplateStyle = TemplateStyle(pTemplate);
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

BOOL CDialog::OnCmdMsg(UINT nID, int nCode)
{
    if (CWnd::OnCmdMsg(nID, nCode))
        return TRUE;
    // Control ids lie below 0x8000: a button's click stays with its dialog.
    if (nID < 0x8000 || nID >= 0xF000)
        return FALSE;
    CWinApp* pApp = AfxGetApp();
    return pApp != NULL && pApp->OnCmdMsg(nID, nCode);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST)
        return ::IsDialogMessageA(m_hWnd, pMsg);
    return FALSE;
}

BOOL CDialog::NeedsCentringAfterInit(const RECT& rcBeforeInit, DWORD dwStyleBeforeInit) const
{
    if ((dwStyleBeforeInit & WS_VISIBLE) || (GetStyle() & (WS_VISIBLE | WS_CHILD)))
        return FALSE;
    RECT rcAfterInit;
    GetWindowRect(&rcAfterInit);
    if (rcAfterInit.left != rcBeforeInit.left || rcAfterInit.top != rcBeforeInit.top)
        return FALSE;
    // Only a dialog that is modal to its owner (the owner disabled), or has none, is centred.
    HWND hWndOwner = ::GetWindow(m_hWnd, GW_OWNER);
    if (hWndOwner != NULL && ::IsWindowEnabled(hWndOwner))
        return FALSE;
    return (m_dwTemplateStyle & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN)) == 0;
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg != WM_INITDIALOG)
        return FALSE;
    CDialog* pDlg = (CDialog*)lParam;
    RECT rcBeforeInit;
    ::GetWindowRect(hWnd, &rcBeforeInit);
    DWORD dwStyleBeforeInit = (DWORD)::GetWindowLongA(hWnd, GWL_STYLE);
    if (pDlg == NULL || !pDlg->SubclassWindow(hWnd))
        return FALSE;
    // OnInitDialog may run a loop of its own; what it holds must outlive that loop's idle time.
    AfxLockTempMaps();
    BOOL bResult = pDlg->OnInitDialog();
    AfxUnlockTempMaps();
    // OnInitDialog may have destroyed the window.
    if (pDlg->m_hWnd == hWnd && pDlg->NeedsCentringAfterInit(rcBeforeInit, dwStyleBeforeInit))
        pDlg->CenterWindow();
    return bResult;
}
