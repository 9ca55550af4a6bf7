// F1 in the program's main dialog, run in the test's own process: the dialog passes it on
// as the Help command, which reaches the application object.
#include <gtest/gtest.h>

#include "TolvaneTestDlg.h"
#include "XdoTool.h"

namespace {

// Counts the Help commands that reach the application object.
class HelpCountingApp : public CWinApp {
public:
    int m_nHelp = 0;
    afx_msg void OnHelpCommand() { ++m_nHelp; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HelpCountingApp, CWinApp)
    ON_COMMAND(ID_HELP, &HelpCountingApp::OnHelpCommand)
END_MESSAGE_MAP()

HelpCountingApp* g_pApp;
int g_nTicks;

// Runs inside the dialog's modal loop: F1 at the first tick, the end once the command came.
VOID CALLBACK PressF1AndClose(HWND, UINT, UINT_PTR nTimer, DWORD)
{
    CWnd* pDialog = g_pApp->m_pMainWnd;
    ++g_nTicks;
    if (g_nTicks == 1) {
        // A real key press: the X input focus goes to the dialog first, which no earlier
        // window of the process may be holding then.
        testsupport::PressKeys(pDialog->m_hWnd, "F1");
    } else if (g_pApp->m_nHelp > 0 || g_nTicks > 20) {
        KillTimer(NULL, nTimer);
        PostMessageA(pDialog->m_hWnd, WM_COMMAND, IDCANCEL, 0);
    }
}

}  // namespace

TEST(MainDialogHelp, F1ReachesTheApplicationsHelpCommand)
{
    AfxInitialize(FALSE, _MFC_VER);
    HelpCountingApp app;
    g_pApp = &app;
    CTolvaneTestDlg dlg(NULL);
    app.m_pMainWnd = &dlg;
    SetTimer(NULL, 0, 200, PressF1AndClose);
    dlg.DoModal();
    EXPECT_EQ(1, app.m_nHelp);
    g_pApp = NULL;
}
