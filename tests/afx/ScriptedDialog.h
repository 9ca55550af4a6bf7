// The dialog of the dialog and command tests: a template dialog that runs a script, one
// step per timer tick, inside its own modal loop, with its first edit box bound by
// DDX_Control; the log they write; and real key presses.
#pragma once

#include "afxwin.h"
#include "AfxTests.h"

#include <functional>
#include <string>
#include <vector>

// What the dialogs and their edit boxes saw, in order; the tests clear it.
std::vector<std::string>& DialogLog();

// The first edit box of the test template. It logs WM_APP + 1 and WM_APP + 2 when they are
// offered to PreTranslateMessage and when they are dispatched, and stops WM_APP + 2.
class RecordingEdit : public CWnd
{
public:
    BOOL m_bStopAppTwo = TRUE;
    HWND m_hWndAtPreSubclass = NULL;
    BOOL m_bOwnProcAtPreSubclass = FALSE;

    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class ScriptedDialog : public CDialog
{
public:
    explicit ScriptedDialog(CWnd* pParent = NULL, UINT nIDTemplate = IDD_TEST_DIALOG);

    std::vector<std::function<void(ScriptedDialog&)>> m_steps;   // one per tick of timer 1
    RecordingEdit m_edit;
    BOOL m_bBindEdit = TRUE;                           // FALSE for templates without the edit box
    std::function<void(ScriptedDialog&)> m_fnSetUp;   // runs at the end of OnInitDialog
    RECT m_rcAfterSetUp = {};                          // the window's place after OnInitDialog

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnCancel() override;
    afx_msg void OnTimer(UINT_PTR nIDEvent);

private:
    size_t m_nNextStep = 0;
    BOOL m_bInStep = FALSE;

    DECLARE_MESSAGE_MAP()
};

// Presses and releases the key (SendInput): it goes to the window with the focus.
void PressKey(WORD wVk);
// The same with a modifier key (VK_CONTROL, VK_SHIFT, VK_MENU) held down.
void PressKeyWith(WORD wModifier, WORD wVk);
