// CDialog: a dialog made from a template resource and run modally by its own message
// loop, as the framework runs dialogs.
#pragma once

#include "AfxDataExchange.h"
#include "AfxWnd.h"
#include "AfxWndMessages.h"

class CDialog : public CWnd
{
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);

    // Operations
    // Creates the dialog from its template, disables its owner and runs the modal loop
    // until EndDialog; returns EndDialog's result, -1 when the dialog could not be made.
    virtual INT_PTR DoModal();
    // Ends the modal loop with nResult; the window is destroyed when DoModal returns.
    void EndDialog(int nResult);
    // Runs DoDataExchange; always TRUE.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Overridables
    // WM_INITDIALOG: exchanges the data (UpdateData(FALSE)); TRUE lets the system set the
    // focus. Afterwards the dialog is centred (CenterWindow) if set-up left it where the
    // dialog manager made it, hidden and top-level, with no owner or a disabled one, and
    // its template does not place it (DS_CENTER, DS_CENTERMOUSE, DS_ABSALIGN).
    virtual BOOL OnInitDialog();
    virtual void OnOK();       // IDOK: EndDialog(IDOK)
    virtual void OnCancel();   // IDCANCEL: EndDialog(IDCANCEL)
    // Keyboard input goes through the dialog manager (Tab, Enter, Esc, mnemonics).
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // A command that the dialog's own map does not handle goes on to the application
    // object, if it is one that no control sends: an id from 0x8000 up to the system
    // commands (0xF000).
    BOOL OnCmdMsg(UINT nID, int nCode) override;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    LPCTSTR m_lpszTemplateName;   // MAKEINTRESOURCE of the template id
    CWnd* m_pParentWnd;           // not owned; may be NULL

    DECLARE_MESSAGE_MAP()

private:
    friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
    HWND FindOwner() const;
    void RunModalLoop();
    BOOL NeedsCentringAfterInit(const RECT& rcBeforeInit, DWORD dwStyleBeforeInit) const;

    BOOL m_bContinueModal;
    int m_nModalResult;
    DWORD m_dwTemplateStyle;   // the style that the template gives, read by DoModal
};

// The dialog procedure of every framework dialog. It sets the object up at WM_INITDIALOG
// and answers FALSE to everything else: the dialog's messages reach its object through
// AfxWndProc, and a dialog without an object gets the system's default handling.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
