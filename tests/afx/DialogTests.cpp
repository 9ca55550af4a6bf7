// Dialogs: DoModal's own loop (owner disabled, PreTranslateMessage along the window chain,
// the dialog manager's keys, EndDialog's result), DDX_Control, the main window pointer,
// and a dialog whose objects were detached for the crash path.
#include "AfxTestSupport.h"
#include "ScriptedDialog.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

// Centred up to the pixel that an odd difference in size leaves over.
void ExpectCentredIn(const RECT& rcInner, const RECT& rcOuter)
{
    SCOPED_TRACE(RectText(rcInner) + " in " + RectText(rcOuter));
    // The margins on both sides may differ by 1: a dialog 201 wide in a space of 400 leaves 199,
    // which splits into 99 and 100.
    EXPECT_LE(abs((rcInner.left - rcOuter.left) - (rcOuter.right - rcInner.right)), 1);
    EXPECT_LE(abs((rcInner.top - rcOuter.top) - (rcOuter.bottom - rcInner.bottom)), 1);
}

class AfxDialogTest : public ::testing::Test
{
protected:
    // Both logs outlive a test, so entries of the previous one have to go first.
    void SetUp() override
    {
        DialogLog().clear();
        PlainProcLog().clear();
    }
    void TearDown() override { PumpMessages(); }
};

}  // namespace

TEST_F(AfxDialogTest, DoModalReturnsTheEndDialogResultAndDestroysTheWindow)
{
    ScriptedDialog dlg;
    HWND hWnd = NULL;
    dlg.m_steps = { [&](ScriptedDialog& d) {
        // Kept here because the object's own handle is null again once DoModal has returned.
        hWnd = d.m_hWnd;
        EXPECT_TRUE(d.IsWindowVisible());
        d.EndDialog(1234);
    } };
    EXPECT_EQ(dlg.DoModal(), 1234);
    EXPECT_NE(hWnd, nullptr);
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_edit.m_hWnd, nullptr);
    // The order counts: the data exchange belongs to the dialog's initialisation, and the edit box
    // is bound during that exchange.
    EXPECT_EQ(DialogLog(), (std::vector<std::string>{ "OnInitDialog", "DoDataExchange", "edit PreSubclassWindow" }));
}

TEST_F(AfxDialogTest, MissingTemplateGivesMinusOne)
{
    ScriptedDialog dlg(NULL, 999);
    // Creation fails before there is a window to initialise, which is why the log below stays
    // empty.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(DialogLog().empty());
}

TEST_F(AfxDialogTest, TemplateWithoutVisibleStyleIsShown)
{
    ScriptedDialog dlg(NULL, IDD_TEST_HIDDEN_DIALOG);
    dlg.m_bBindEdit = FALSE;
    BOOL bVisible = FALSE;
    dlg.m_steps = { [&](ScriptedDialog& d) {
        bVisible = d.IsWindowVisible();
        d.EndDialog(IDOK);
    } };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(bVisible);
}

TEST_F(AfxDialogTest, OwnerIsDisabledWhileTheDialogRuns)
{
    CWinApp app;
    CWnd mainWnd;
    ASSERT_TRUE(mainWnd.Attach(CreatePlainWindow()));
    mainWnd.ShowWindow(SW_SHOWNOACTIVATE);
    CWnd childOfMain;
    ASSERT_TRUE(childOfMain.Attach(CreatePlainWindow(mainWnd.m_hWnd)));

    struct Case { const char* pszName; CWnd* pParent; CWnd* pMainWnd; };
    const Case cases[] = {
        { "parent given", &mainWnd, nullptr },
        { "child as parent: its top-level window owns", &childOfMain, nullptr },
        { "no parent: the main window owns", nullptr, &mainWnd },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        // Set in each case, null included, so that the main window of one case cannot become the
        // owner in another.
        app.m_pMainWnd = c.pMainWnd;
        ScriptedDialog dlg(c.pParent);
        // Both variables start with the opposite of what is expected, so a step that never ran
        // fails the test.
        HWND hWndOwner = NULL;
        BOOL bOwnerEnabled = TRUE;
        dlg.m_steps = { [&](ScriptedDialog& d) {
            hWndOwner = ::GetWindow(d.m_hWnd, GW_OWNER);
            bOwnerEnabled = mainWnd.IsWindowEnabled();
            d.EndDialog(IDOK);
        } };
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(hWndOwner, mainWnd.m_hWnd);
        EXPECT_FALSE(bOwnerEnabled);
        EXPECT_TRUE(mainWnd.IsWindowEnabled());
    }
    app.m_pMainWnd = NULL;
    mainWnd.DestroyWindow();
    // The child window was destroyed together with its parent, so the object just gives up a
    // handle that is no longer valid.
    childOfMain.Detach();
}

TEST_F(AfxDialogTest, DialogThatSetUpLeftInPlaceIsCentred)
{
    // The owner off the middle of the work area but well inside it, so that a dialog
    // centred over it fits in (after a test on a Wine virtual desktop of 640 x 480, Wine
    // gives later programs a screen of that size).
    RECT rcWork;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcWork, 0);
    const int cxOwner = 400;
    const int cyOwner = 300;
    CWnd owner;
    // A quarter of the spare room instead of half: on a work area 1920 wide the owner starts 380
    // from the left, where centring would give 760. Centred over the owner and centred on the work
    // area are therefore different places.
    ASSERT_TRUE(owner.Attach(CreatePlainWindow(NULL, 0, rcWork.left + (rcWork.right - rcWork.left - cxOwner) / 4,
                                               rcWork.top + (rcWork.bottom - rcWork.top - cyOwner) / 4, cxOwner,
                                               cyOwner)));
    owner.ShowWindow(SW_SHOWNOACTIVATE);
    RECT rcOwner;
    owner.GetWindowRect(&rcOwner);

    enum Place { kOnTheWorkArea, kOverTheOwner, kWhereSetUpLeftIt };
    struct Case
    {
        const char* pszName;
        UINT nTemplate;
        bool bOwner;
        std::function<void(ScriptedDialog&)> fnSetUp;
        Place place;
    };
    // Centring is meant for a dialog that set-up left alone. Moving it, showing it or enabling its
    // owner keeps it where set-up left it, and so does a template that fixes the place. A template
    // that is visible from the start is still centred, unlike a hidden one that set-up shows.
    const Case cases[] = {
        { "template visible, no owner", IDD_TEST_DIALOG, false, nullptr, kOnTheWorkArea },
        { "template hidden, no owner", IDD_TEST_HIDDEN_DIALOG, false, nullptr, kOnTheWorkArea },
        { "owner disabled while it runs", IDD_TEST_HIDDEN_DIALOG, true, nullptr, kOverTheOwner },
        { "moved by set-up", IDD_TEST_HIDDEN_DIALOG, false,
          [](ScriptedDialog& d) { d.SetWindowPos(NULL, 13, 17, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
          kWhereSetUpLeftIt },
        { "shown by set-up", IDD_TEST_HIDDEN_DIALOG, false, [](ScriptedDialog& d) { d.ShowWindow(SW_SHOWNA); },
          kWhereSetUpLeftIt },
        { "owner enabled by set-up", IDD_TEST_HIDDEN_DIALOG, true,
          [&](ScriptedDialog&) { owner.EnableWindow(TRUE); }, kWhereSetUpLeftIt },
        { "placed by its template", IDD_TEST_ABSALIGN_DIALOG, false, nullptr, kWhereSetUpLeftIt },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        ScriptedDialog dlg(c.bOwner ? &owner : NULL, c.nTemplate);
        // The edit box is bound only with IDD_TEST_DIALOG; the other two templates run without it.
        dlg.m_bBindEdit = c.nTemplate == IDD_TEST_DIALOG;
        dlg.m_fnSetUp = c.fnSetUp;
        RECT rcShown = {};
        // Read from a step, when the modal loop is running and the dialog has reached its final
        // place.
        dlg.m_steps = { [&](ScriptedDialog& d) {
            d.GetWindowRect(&rcShown);
            d.EndDialog(IDOK);
        } };
        EXPECT_EQ(dlg.DoModal(), IDOK);
        if (c.place == kOnTheWorkArea)
            ExpectCentredIn(rcShown, rcWork);
        else if (c.place == kOverTheOwner)
            ExpectCentredIn(rcShown, rcOwner);
        else
            EXPECT_EQ(RectText(rcShown), RectText(dlg.m_rcAfterSetUp));
    }
    owner.DestroyWindow();
}

TEST_F(AfxDialogTest, MainDialogIsTheMainWindowUntilItsWindowGoes)
{
    CWinApp app;
    ScriptedDialog dlg;
    app.m_pMainWnd = &dlg;
    CWnd* pMainDuringLoop = nullptr;
    // Not null, so the null expected below can come only from the query in the step.
    HWND hWndOwner = (HWND)1;
    dlg.m_steps = { [&](ScriptedDialog& d) {
        pMainDuringLoop = app.m_pMainWnd;
        hWndOwner = ::GetWindow(d.m_hWnd, GW_OWNER);
        d.EndDialog(IDOK);
    } };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(pMainDuringLoop, &dlg);
    EXPECT_EQ(hWndOwner, nullptr);
    // The pointer is cleared with the window, although the dialog object itself still exists at
    // this point.
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST_F(AfxDialogTest, EveryMessageIsOfferedToTheWindowChainFromItsTargetUp)
{
    ScriptedDialog dlg;
    dlg.m_steps = {
        [](ScriptedDialog& d) {
            // Drops what opening the dialog logged, so that just the two posted messages are
            // compared.
            DialogLog().clear();
            // Posted, not sent: a sent message goes straight to the window procedure and never
            // passes through the loop that calls PreTranslateMessage.
            d.m_edit.PostMessage(WM_APP + 1);
            d.m_edit.PostMessage(WM_APP + 2);
        },
        [](ScriptedDialog& d) { d.EndDialog(IDOK); },
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The edit box stops WM_APP + 2: the dialog never sees it, and it is not dispatched.
    EXPECT_EQ(DialogLog(), (std::vector<std::string>{ "edit PreTranslateMessage 1", "dialog PreTranslateMessage 1",
                                                "edit dispatched 1", "edit PreTranslateMessage 2" }));
}

TEST_F(AfxDialogTest, CommandsAndTheCloseBoxEndTheDialog)
{
    struct Case { const char* pszName; UINT message; WPARAM wParam; INT_PTR nResult; };
    const Case cases[] = {
        { "IDOK", WM_COMMAND, IDOK, IDOK },
        { "IDCANCEL", WM_COMMAND, IDCANCEL, IDCANCEL },
        { "close box", WM_CLOSE, 0, IDCANCEL },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        ScriptedDialog dlg;
        // The step does not call EndDialog, so the result comes from the dialog's own handling: a
        // button command ends with its id, and closing the window counts as Cancel.
        dlg.m_steps = { [&](ScriptedDialog& d) { d.PostMessage(c.message, c.wParam); } };
        EXPECT_EQ(dlg.DoModal(), c.nResult);
    }
}

TEST_F(AfxDialogTest, QuitEndsTheLoopAndIsHandedOnToTheOuterLoop)
{
    ScriptedDialog dlg;
    HWND hWnd = NULL;
    dlg.m_steps = { [&](ScriptedDialog& d) {
        hWnd = d.m_hWnd;
        ::PostQuitMessage(7);
    } };
    // No EndDialog result exists when WM_QUIT ends the loop, so the answer is -1, the same as for
    // a dialog that could not be created.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_FALSE(::IsWindow(hWnd));
    MSG msg = {};
    // The outer loop has to see WM_QUIT as well, with its exit code 7 intact; if the dialog's loop
    // swallowed it, the program would run on.
    ASSERT_TRUE(::PeekMessageA(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(AfxDialogTest, DialogManagerTakesTabEnterAndEscapeKeys)
{
    struct Case { const char* pszName; WORD wVk; INT_PTR nResult; };
    const Case cases[] = {
        { "Enter presses the default button", VK_RETURN, IDOK },
        { "Escape cancels", VK_ESCAPE, IDCANCEL },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        ScriptedDialog dlg;
        int nFocusAfterTab = 0;
        // A key takes effect only when the loop handles it, so the focus is read one step after
        // Tab was pressed. The two empty steps give Enter or Escape the same chance. None of the
        // steps ends the dialog: the result must come from the key.
        dlg.m_steps = {
            [](ScriptedDialog& d) {
                ::SetForegroundWindow(d.m_hWnd);
                ::SetFocus(::GetDlgItem(d.m_hWnd, IDC_TEST_EDIT1));
            },
            [](ScriptedDialog&) { PressKey(VK_TAB); },
            [&](ScriptedDialog& d) {
                nFocusAfterTab = ::GetDlgCtrlID(::GetFocus());
                PressKey(c.wVk);
            },
            [](ScriptedDialog&) {},
            [](ScriptedDialog&) {},
        };
        EXPECT_EQ(dlg.DoModal(), c.nResult);
        EXPECT_EQ(nFocusAfterTab, IDC_TEST_EDIT2);
    }
}

TEST_F(AfxDialogTest, DdxControlSubclassesTheItemAfterPreSubclassWindow)
{
    ScriptedDialog dlg;
    HWND hItem = NULL;
    CWnd* pMapped = nullptr;
    WNDPROC pfnItemProc = NULL;
    dlg.m_steps = { [&](ScriptedDialog& d) {
        hItem = ::GetDlgItem(d.m_hWnd, IDC_TEST_EDIT1);
        // Looks in the permanent map only, so a temporary wrapper made for the handle could not
        // pass for the bound object.
        pMapped = CWnd::FromHandlePermanent(hItem);
        pfnItemProc = (WNDPROC)::GetWindowLongPtrA(hItem, GWLP_WNDPROC);
        d.EndDialog(IDOK);
    } };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_edit.m_hWndAtPreSubclass, hItem);
    // When the hook ran, the control still had its own procedure; the one read later, in the step,
    // is AfxWndProc. Together they show that the hook comes before the procedure is replaced.
    EXPECT_TRUE(dlg.m_edit.m_bOwnProcAtPreSubclass);
    EXPECT_EQ(pMapped, &dlg.m_edit);
    EXPECT_EQ(pfnItemProc, AfxWndProc);
}

TEST_F(AfxDialogTest, DetachedDialogGetsTheSystemsHandlingAndNoObject)
{
    CWnd owner;
    ASSERT_TRUE(owner.Attach(CreatePlainWindow()));
    owner.ShowWindow(SW_SHOWNOACTIVATE);
    HWND hOwner = owner.m_hWnd;
    ScriptedDialog dlg(&owner);
    HWND hDlg = NULL;
    HWND hEdit = NULL;
    dlg.m_steps = { [&](ScriptedDialog& d) {
        // Both handles are copied first, because detaching takes them away from the objects while
        // the windows live on.
        hDlg = d.m_hWnd;
        hEdit = d.m_edit.m_hWnd;
        AfxDetachWindowObjects();
        // Cleared after detaching, so an entry could come only from the three messages below, and
        // these must not reach an object.
        DialogLog().clear();
        ::SendMessageA(hDlg, WM_COMMAND, IDCANCEL, 0);
        ::SendMessageA(hDlg, WM_TIMER, 1, 0);
        ::SendMessageA(hEdit, WM_APP + 1, 0, 0);
    } };
    // The loop ends once its dialog has no window; the window itself is left as it is.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(DialogLog().empty());
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_edit.m_hWnd, nullptr);
    ASSERT_TRUE(::IsWindow(hDlg));
    // A window procedure equal to that of its class means that the subclassing was undone, for the
    // dialog and for its edit box.
    EXPECT_EQ(::GetWindowLongPtrA(hDlg, GWLP_WNDPROC), ::GetClassLongPtrA(hDlg, GCLP_WNDPROC));
    EXPECT_EQ(::GetWindowLongPtrA(hEdit, GWLP_WNDPROC), ::GetClassLongPtrA(hEdit, GCLP_WNDPROC));
    // With no object for the window the dialog procedure answers FALSE, which leaves the message
    // to the system's default dialog handling.
    EXPECT_EQ(AfxDlgProc(hDlg, WM_COMMAND, IDCANCEL, 0), FALSE);
    // The owner is enabled again when the loop ends, even though the dialog's window is still
    // there.
    EXPECT_TRUE(::IsWindowEnabled(hOwner));
    ::DestroyWindow(hDlg);
    ::DestroyWindow(hOwner);
}
