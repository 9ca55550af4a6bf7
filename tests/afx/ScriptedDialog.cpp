/*
 * Implements a modal dialog that drives itself: OnInitDialog starts timer 1, and each tick runs
 * the next function of m_steps until one of them ends the dialog. The dialog and its edit box
 * append what they see to the one log behind DialogLog, so the order of the entries shows who met
 * a message first. PressKeyWith gives the steps real keyboard input.
 */
#include "ScriptedDialog.h"

std::vector<std::string>& DialogLog()
{
    static std::vector<std::string> log;
    return log;
}

void RecordingEdit::PreSubclassWindow()
{
    DialogLog().push_back("edit PreSubclassWindow");
    m_hWndAtPreSubclass = m_hWnd;
    // TRUE means that the hook ran before AfxWndProc was installed.
    m_bOwnProcAtPreSubclass = (WNDPROC)::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC) != AfxWndProc;
}

BOOL RecordingEdit::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_APP + 1 || pMsg->message == WM_APP + 2)
        DialogLog().push_back("edit PreTranslateMessage " + std::to_string(pMsg->message - WM_APP));
    return pMsg->message == WM_APP + 2 && m_bStopAppTwo;
}

LRESULT RecordingEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP + 1 || message == WM_APP + 2)
        DialogLog().push_back("edit dispatched " + std::to_string(message - WM_APP));
    return CWnd::WindowProc(message, wParam, lParam);
}

BEGIN_MESSAGE_MAP(ScriptedDialog, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

ScriptedDialog::ScriptedDialog(CWnd* pParent, UINT nIDTemplate)
    : CDialog(nIDTemplate, pParent)
{
}

BOOL ScriptedDialog::OnInitDialog()
{
    DialogLog().push_back("OnInitDialog");
    CDialog::OnInitDialog();
    SetTimer(1, 50, NULL);
    if (m_fnSetUp)
        m_fnSetUp(*this);
    // Measured last, so that a move made by m_fnSetUp is included.
    GetWindowRect(&m_rcAfterSetUp);
    return TRUE;
}

void ScriptedDialog::DoDataExchange(CDataExchange* pDX)
{
    DialogLog().push_back("DoDataExchange");
    if (m_bBindEdit)
        DDX_Control(pDX, IDC_TEST_EDIT1, m_edit);
}

BOOL ScriptedDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_APP + 1 || pMsg->message == WM_APP + 2)
        DialogLog().push_back("dialog PreTranslateMessage " + std::to_string(pMsg->message - WM_APP));
    return CDialog::PreTranslateMessage(pMsg);
}

void ScriptedDialog::OnCancel()
{
    DialogLog().push_back("OnCancel");
    CDialog::OnCancel();
}

void ScriptedDialog::OnTimer(UINT_PTR nIDEvent)
{
    // A step that runs a loop of its own (another dialog) lets the ticks pass meanwhile.
    if (m_bInStep)
        return;
    m_bInStep = TRUE;
    // The index advances before the step runs. With two steps, ticks one and two run them, and a
    // third tick ends the dialog with -2.
    if (m_nNextStep < m_steps.size())
        m_steps[m_nNextStep++](*this);
    else
        EndDialog(-2);   // a script that forgot to end
    m_bInStep = FALSE;
}

void PressKeyWith(WORD wModifier, WORD wVk)
{
    INPUT inputs[4] = {};
    UINT nInputs = 0;
    if (wModifier != 0)
        inputs[nInputs++].ki.wVk = wModifier;
    inputs[nInputs++].ki.wVk = wVk;
    // The release is a copy of the press plus a flag. Control with A fills all four slots: Control
    // down, A down, A up, Control up.
    inputs[nInputs] = inputs[nInputs - 1];
    inputs[nInputs++].ki.dwFlags = KEYEVENTF_KEYUP;
    if (wModifier != 0)
    {
        inputs[nInputs].ki.wVk = wModifier;
        inputs[nInputs++].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    // A zeroed type would mean INPUT_MOUSE, so each used entry needs it set.
    for (UINT i = 0; i < nInputs; ++i)
        inputs[i].type = INPUT_KEYBOARD;
    ::SendInput(nInputs, inputs, sizeof(INPUT));
}

void PressKey(WORD wVk)
{
    PressKeyWith(0, wVk);
}
