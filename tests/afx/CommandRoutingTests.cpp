// Command routing: a command that a dialog's map does not handle goes on to the
// application object, and F1 becomes the Help command of the main window.
#include "AfxTestSupport.h"
#include "ScriptedDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Written by the application and the dialogs alike, so one list shows who took a command. Each
// case clears it before it acts.
std::vector<std::string> g_calls;

// Records the commands that reach the application object.
class RecordingApp : public CWinApp
{
public:
    afx_msg void OnAppHelp() { g_calls.push_back("app help"); }
    afx_msg void OnAppCommand(UINT nID) { g_calls.push_back("app " + std::to_string(nID)); }
    DECLARE_MESSAGE_MAP()
};

// Ranges of a single id are used because a range handler is told the id. The entries for 1000 and
// 0xF100 are there to stay unused: the application could handle both, so an empty list proves that
// the dialog did not pass them on.
BEGIN_MESSAGE_MAP(RecordingApp, CWinApp)
    ON_COMMAND(ID_HELP, &RecordingApp::OnAppHelp)
    ON_COMMAND_RANGE(1000, 1000, &RecordingApp::OnAppCommand)
    ON_COMMAND_RANGE(0x8001, 0x8002, &RecordingApp::OnAppCommand)
    ON_COMMAND_RANGE(0xF100, 0xF100, &RecordingApp::OnAppCommand)
END_MESSAGE_MAP()

// A dialog that handles one command, and optionally Help, itself.
class CommandDialog : public ScriptedDialog
{
public:
    using ScriptedDialog::ScriptedDialog;
    BOOL m_bOwnHelp = FALSE;

    BOOL OnCmdMsg(UINT nID, int nCode) override
    {
        // Help is taken here before the message maps are searched. With m_bOwnHelp off it goes the
        // usual way and can reach the application.
        if (m_bOwnHelp && nID == ID_HELP && nCode == 0)
        {
            g_calls.push_back("dialog help");
            return TRUE;
        }
        return ScriptedDialog::OnCmdMsg(nID, nCode);
    }
    afx_msg void OnOwnCommand() { g_calls.push_back("dialog 32770"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CommandDialog, ScriptedDialog)
    ON_COMMAND(0x8002, &CommandDialog::OnOwnCommand)
END_MESSAGE_MAP()

class AfxCommandRoutingTest : public ::testing::Test
{
protected:
    void SetUp() override { g_calls.clear(); }
    // Delivers what a closed dialog left in the queue, so that the next test does not receive it.
    void TearDown() override { PumpMessages(); }

    RecordingApp m_app;
};

// Gives the dialog the keyboard focus on its first edit box.
void FocusFirstEdit(CDialog& dlg)
{
    ::SetForegroundWindow(dlg.m_hWnd);
    ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_TEST_EDIT1));
}

}  // namespace

TEST_F(AfxCommandRoutingTest, CommandsTheDialogDoesNotHandleGoOnToTheApplication)
{
    struct Case { const char* pszName; WPARAM wParam; std::vector<std::string> calls; };
    // The handlers log ids in decimal: 0x8001 is 32769 and 0x8002 is 32770. 0x8002 is in both
    // maps, and the dialog's entry must win. The last case has an id that the application handles,
    // but its high word is not 0, so it is no command.
    const std::vector<Case> cases = {
        { "Help", ID_HELP, { "app help" } },
        { "a command of the application only", 0x8001, { "app 32769" } },
        { "a command that the dialog handles", 0x8002, { "dialog 32770" } },
        { "a control id", 1000, {} },
        { "a system command id", 0xF100, {} },
        { "a control's notification", MAKEWPARAM(0x8001, BN_DOUBLECLICKED), {} },
    };
    CommandDialog dlg;
    m_app.m_pMainWnd = &dlg;
    // All cases run in one step, while the dialog's window exists. SendMessage returns after the
    // command was handled, so the list can be compared at once.
    dlg.m_steps = { [&](ScriptedDialog& d) {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.pszName);
            g_calls.clear();
            d.SendMessage(WM_COMMAND, c.wParam);
            EXPECT_EQ(g_calls, c.calls);
        }
        d.EndDialog(IDOK);
    } };
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(AfxCommandRoutingTest, F1BecomesTheHelpCommandOfTheMainWindow)
{
    struct Case
    {
        const char* pszName;
        WORD wModifier;
        BOOL bOwnHelp;
        bool bInOwnedDialog;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        { "F1 in the main dialog", 0, FALSE, false, { "app help" } },
        { "F1 in a dialog over the main dialog", 0, FALSE, true, { "app help" } },
        { "F1 in a main dialog that handles Help", 0, TRUE, false, { "dialog help" } },
        { "F1 in a dialog over a main dialog that handles Help", 0, TRUE, true, { "dialog help" } },
        { "Ctrl+F1", VK_CONTROL, FALSE, false, {} },
        { "Shift+F1", VK_SHIFT, FALSE, false, {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        g_calls.clear();
        CommandDialog mainDlg;
        mainDlg.m_bOwnHelp = c.bOwnHelp;
        m_app.m_pMainWnd = &mainDlg;
        // The focus is set one step before the key is pressed, and the empty step keeps the dialog
        // running for another turn before the last step closes it.
        std::vector<std::function<void(ScriptedDialog&)>> pressF1 = {
            [](ScriptedDialog& d) { FocusFirstEdit(d); },
            [&](ScriptedDialog&) { PressKeyWith(c.wModifier, VK_F1); },
            [](ScriptedDialog&) {},
            [](ScriptedDialog& d) { d.EndDialog(IDOK); },
        };
        if (c.bInOwnedDialog)
        {
            // The box is given no parent, so the main window owns it. Its DoModal runs inside this
            // step, in a loop nested in the main dialog's, and F1 pressed there must still end up
            // at the main dialog or the application.
            mainDlg.m_steps = { [&](ScriptedDialog&) {
                                   ScriptedDialog box;
                                   box.m_steps = pressF1;
                                   EXPECT_EQ(box.DoModal(), IDOK);
                               },
                                [](ScriptedDialog& d) { d.EndDialog(IDOK); } };
        }
        else
        {
            mainDlg.m_steps = pressF1;
        }
        EXPECT_EQ(mainDlg.DoModal(), IDOK);
        EXPECT_EQ(g_calls, c.calls);
    }
    // The main dialogs lived inside the loop, so the application must not keep a pointer to one.
    m_app.m_pMainWnd = NULL;
}
