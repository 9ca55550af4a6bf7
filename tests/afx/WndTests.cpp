// Window objects: the handle map, subclassing, message-map dispatch with its arguments,
// reflection to child controls, Default(), and detaching every object for the crash path.
#include "AfxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A window object whose map has one entry of every window-message kind.
class MapWindow : public CWnd
{
public:
    // Handler names in order of arrival. Some tests clear it once the window is set up, so that
    // only the messages they send themselves are compared.
    std::vector<std::string> m_calls;
    UINT m_nSysCommand = 0;
    LPARAM m_lSysParam = 0;
    // The raw handle is kept, not the CDC: the object given to the handler may be a temporary that
    // DeleteTempMap frees.
    HDC m_hEraseDC = NULL;
    // For a window without an object of its own this is a temporary one, good only until
    // DeleteTempMap, so it is read soon after the message.
    CWnd* m_pCursorWnd = nullptr;
    UINT m_nHitTest = 0;
    UINT m_nCursorMessage = 0;
    UINT m_nMouseFlags = 0;
    CPoint m_mousePoint;
    UINT_PTR m_nTimerId = 0;
    UINT m_nRangeId = 0;
    BOOL m_bPreSubclassSawOwnProc = FALSE;
    // Makes OnSysCommand and OnMouseMove pass their message on after recording it. The other
    // handlers do not look at it.
    BOOL m_bCallDefault = FALSE;
    int m_nPostNcDestroy = 0;

    void PreSubclassWindow() override
    {
        m_calls.push_back("PreSubclassWindow");
        // The handle must already be set when this hook runs, while the window still has the
        // procedure of its class.
        m_bPreSubclassSawOwnProc = (WNDPROC)::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC) == PlainWindowProc();
    }
    // Only counts. The tests keep these objects on the stack, so the object must not delete itself
    // here.
    void PostNcDestroy() override { ++m_nPostNcDestroy; }

    afx_msg void OnPaint()
    {
        // The paint DC also validates the window. Without it Windows would keep sending WM_PAINT.
        CPaintDC dc(this);
        m_calls.push_back(dc.m_hDC != NULL ? "OnPaint dc" : "OnPaint no dc");
    }
    afx_msg BOOL OnEraseBkgnd(CDC* pDC)
    {
        m_calls.push_back("OnEraseBkgnd");
        m_hEraseDC = pDC->m_hDC;
        // An unusual value instead of TRUE, so that the sender can tell that exactly this result
        // came back.
        return 77;
    }
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam)
    {
        m_calls.push_back("OnSysCommand");
        m_nSysCommand = nID;
        m_lSysParam = lParam;
        if (m_bCallDefault)
            CWnd::OnSysCommand(nID, lParam);
    }
    afx_msg HCURSOR OnQueryDragIcon()
    {
        m_calls.push_back("OnQueryDragIcon");
        // A marker that is only compared and never used as a cursor.
        return (HCURSOR)(UINT_PTR)0x1234;
    }
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
    {
        m_calls.push_back("OnSetCursor");
        m_pCursorWnd = pWnd;
        m_nHitTest = nHitTest;
        m_nCursorMessage = message;
        return TRUE;
    }
    afx_msg void OnMouseMove(UINT nFlags, CPoint point)
    {
        m_calls.push_back("OnMouseMove");
        m_nMouseFlags = nFlags;
        m_mousePoint = point;
        if (m_bCallDefault)
            Default();
    }
    afx_msg void OnTimer(UINT_PTR nIDEvent)
    {
        m_calls.push_back("OnTimer");
        m_nTimerId = nIDEvent;
        // One tick is enough: a timer left running could add further OnTimer entries while the
        // test pumps messages.
        KillTimer(nIDEvent);
    }
    afx_msg void OnCommandOne() { m_calls.push_back("OnCommandOne"); }
    afx_msg void OnCommandRange(UINT nID)
    {
        m_calls.push_back("OnCommandRange");
        m_nRangeId = nID;
    }

    DECLARE_MESSAGE_MAP()
};

// Ids 500 and 600 to 604 have entries, which leaves 501 free as the id that nobody handles. Naming
// CWnd as the base lets the search go on there when this map has no match.
BEGIN_MESSAGE_MAP(MapWindow, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SYSCOMMAND()
    ON_WM_QUERYDRAGICON()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
    ON_COMMAND(500, &MapWindow::OnCommandOne)
    ON_COMMAND_RANGE(600, 604, &MapWindow::OnCommandRange)
END_MESSAGE_MAP()

// A child control that takes back its colour message and its click notification.
class ReflectingStatic : public CStatic
{
public:
    int m_nCtlColor = 0;
    UINT m_nCtlColorKind = 0;
    HDC m_hCtlColorDC = NULL;
    int m_nClicked = 0;
    HBRUSH m_hBrush = NULL;   // what CtlColor answers; NULL leaves the message to the parent

    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor)
    {
        ++m_nCtlColor;
        m_nCtlColorKind = nCtlColor;
        m_hCtlColorDC = pDC->m_hDC;
        return m_hBrush;
    }
    afx_msg void OnClicked() { ++m_nClicked; }

    DECLARE_MESSAGE_MAP()
};

// Windows sends both of these to the parent of the control. The reflecting entries match when the
// framework hands them back to the child, so the child can answer without any code in the parent.
BEGIN_MESSAGE_MAP(ReflectingStatic, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
    ON_CONTROL_REFLECT(STN_CLICKED, &ReflectingStatic::OnClicked)
END_MESSAGE_MAP()

class ParentWindow : public CWnd
{
public:
    int m_nCommand = 0;
    afx_msg void OnControlCommand() { ++m_nCommand; }
    DECLARE_MESSAGE_MAP()
};

// ON_COMMAND matches notification code 0. STN_CLICKED and BN_CLICKED are both 0 and would fit this
// entry, while STN_DBLCLK is 1 and does not.
BEGIN_MESSAGE_MAP(ParentWindow, CWnd)
    ON_COMMAND(700, &ParentWindow::OnControlCommand)
END_MESSAGE_MAP()

// The static of the reflection tests: id 700, with SS_NOTIFY so that it reports clicks.
BOOL CreateLabel(CWnd& label, CWnd& parent)
{
    // For a child window the menu argument carries the control id, here the same 700 that the map
    // of ParentWindow listens for.
    return label.CreateEx(0, "STATIC", "label", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 5, 5, 95, 20,
                          parent.m_hWnd, (HMENU)700);
}

// Someone else's subclass on top of ours, passing everything on.
WNDPROC g_pfnNextProc = NULL;

// The next procedure sits in a global because a window procedure has no argument for it, so one
// such subclass can be in use at a time. It is called through CallWindowProcA since the value that
// SetWindowLongPtrA returned may be a handle instead of a function address.
LRESULT CALLBACK ForeignSubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcA(g_pfnNextProc, hWnd, message, wParam, lParam);
}

// Keeps the tests apart: the shared log starts empty, and TearDown asks the three handle maps to
// drop their temporary objects. It runs after the local window objects of the test body are gone.
class AfxWndTest : public ::testing::Test
{
protected:
    void SetUp() override { PlainProcLog().clear(); }
    void TearDown() override
    {
        CWnd::DeleteTempMap();
        CDC::DeleteTempMap();
        CGdiObject::DeleteTempMap();
    }
};

}  // namespace

TEST_F(AfxWndTest, FromHandleGivesTemporaryObjectsForUnattachedWindows)
{
    HWND hWnd = CreatePlainWindow();
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    CWnd* pTemp = CWnd::FromHandle(hWnd);
    ASSERT_NE(pTemp, nullptr);
    EXPECT_EQ(pTemp->m_hWnd, hWnd);
    // The temporary stays in the map, so a second lookup gives the same object and not a new one.
    EXPECT_EQ(CWnd::FromHandle(hWnd), pTemp);
    EXPECT_EQ(CWnd::FromHandle(NULL), nullptr);
    // Freeing the temporaries leaves their windows alone.
    CWnd::DeleteTempMap();
    EXPECT_TRUE(::IsWindow(hWnd));
    ::DestroyWindow(hWnd);
}

TEST_F(AfxWndTest, AttachMakesThePermanentObjectAndDetachReleasesIt)
{
    HWND hWnd = CreatePlainWindow();
    CWnd wnd;
    ASSERT_TRUE(wnd.Attach(hWnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), &wnd);
    EXPECT_EQ(CWnd::FromHandle(hWnd), &wnd);
    // One object per window, one window per object.
    CWnd other;
    // Both refusals must leave the existing pair untouched: the Detach below still returns the
    // first handle.
    EXPECT_FALSE(other.Attach(hWnd));
    EXPECT_FALSE(wnd.Attach(CreatePlainWindow()));
    // Attaching routes no messages.
    EXPECT_EQ((WNDPROC)::GetWindowLongPtrA(hWnd, GWLP_WNDPROC), PlainWindowProc());

    EXPECT_EQ(wnd.Detach(), hWnd);
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    // After Detach the window belongs to the test again, which destroys it itself. The destructor
    // of wnd has no handle left to act on.
    EXPECT_TRUE(::IsWindow(hWnd));
    ::DestroyWindow(hWnd);
}

TEST_F(AfxWndTest, SubclassWindowCallsPreSubclassWindowBeforeTakingTheMessages)
{
    HWND hWnd = CreatePlainWindow();
    MapWindow wnd;
    ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    EXPECT_EQ(wnd.m_calls, std::vector<std::string>{ "PreSubclassWindow" });
    EXPECT_TRUE(wnd.m_bPreSubclassSawOwnProc);
    // From here the framework sees the messages first. The procedure it replaced has to be
    // remembered, as UnsubclassWindow puts it back and unhandled messages go to it.
    EXPECT_EQ((WNDPROC)::GetWindowLongPtrA(hWnd, GWLP_WNDPROC), AfxWndProc);

    EXPECT_EQ(wnd.UnsubclassWindow(), hWnd);
    EXPECT_EQ((WNDPROC)::GetWindowLongPtrA(hWnd, GWLP_WNDPROC), PlainWindowProc());
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    ::DestroyWindow(hWnd);
}

TEST_F(AfxWndTest, MapEntriesReceiveTheirArguments)
{
    MapWindow wnd;
    ASSERT_TRUE(wnd.SubclassWindow(CreatePlainWindow()));
    // Showing a window brings messages of its own, such as erasing and painting. They are pumped
    // through and the log is cleared, so that the list compared at the end starts with the first
    // message sent below.
    wnd.ShowWindow(SW_SHOWNOACTIVATE);
    PumpMessages();
    wnd.m_calls.clear();

    HDC hDC = ::GetDC(wnd.m_hWnd);
    EXPECT_EQ(wnd.SendMessage(WM_ERASEBKGND, (WPARAM)hDC), 77);
    EXPECT_EQ(wnd.m_hEraseDC, hDC);
    ::ReleaseDC(wnd.m_hWnd, hDC);

    // A handler without a return value makes the message answer 0.
    EXPECT_EQ(wnd.SendMessage(WM_SYSCOMMAND, 0x12, 0x345678), 0);
    EXPECT_EQ(wnd.m_nSysCommand, 0x12u);
    EXPECT_EQ(wnd.m_lSysParam, 0x345678);

    EXPECT_EQ(wnd.SendMessage(WM_QUERYDRAGICON), 0x1234);

    HWND hWndOther = CreatePlainWindow();
    // The hit test travels in the low word of lParam and the mouse message in the high word, and
    // the handler gets them as two arguments. The other window has no object, so the handler is
    // given a temporary one for it.
    EXPECT_EQ(wnd.SendMessage(WM_SETCURSOR, (WPARAM)hWndOther, MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN)), TRUE);
    ASSERT_NE(wnd.m_pCursorWnd, nullptr);
    EXPECT_EQ(wnd.m_pCursorWnd->m_hWnd, hWndOther);
    EXPECT_EQ(wnd.m_nHitTest, (UINT)HTCAPTION);
    EXPECT_EQ(wnd.m_nCursorMessage, (UINT)WM_LBUTTONDOWN);

    // Coordinates are signed: a point left of the window stays negative.
    wnd.SendMessage(WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(-5, 7));
    EXPECT_EQ(wnd.m_nMouseFlags, (UINT)MK_SHIFT);
    // The low word holds -5 as 0xFFFB. Read as unsigned it would arrive as 65531.
    EXPECT_EQ(wnd.m_mousePoint.x, -5);
    EXPECT_EQ(wnd.m_mousePoint.y, 7);

    // With just an id in wParam the notification code is 0 and no control is named, as for a menu
    // command. 500 meets the single entry. 603 falls into the range, whose handler is also told
    // the id because it serves five of them.
    wnd.SendMessage(WM_COMMAND, 500);
    wnd.SendMessage(WM_COMMAND, 603);
    EXPECT_EQ(wnd.m_nRangeId, 603u);

    // UpdateWindow delivers the paint at once, which puts it ahead of the timer in the log. FALSE
    // asks for no erasing, since a second OnEraseBkgnd would spoil the expected list.
    wnd.Invalidate(FALSE);
    ::UpdateWindow(wnd.m_hWnd);

    wnd.SetTimer(9, 10, NULL);
    // The loop stops as soon as the handler has stored the id. The limit of 100 rounds turns a
    // timer that never fires into a failure instead of a hang.
    for (int i = 0; i < 100 && wnd.m_nTimerId == 0; ++i)
        PumpMessages(10);
    EXPECT_EQ(wnd.m_nTimerId, 9u);

    EXPECT_EQ(wnd.m_calls, (std::vector<std::string>{ "OnEraseBkgnd", "OnSysCommand", "OnQueryDragIcon",
                                                      "OnSetCursor", "OnMouseMove", "OnCommandOne",
                                                      "OnCommandRange", "OnPaint dc", "OnTimer" }));
    // None of these reached the window's own procedure: handlers replace the default.
    for (UINT message : { WM_SYSCOMMAND, WM_QUERYDRAGICON, WM_SETCURSOR, WM_MOUSEMOVE, WM_COMMAND, WM_PAINT })
    {
        SCOPED_TRACE(message);
        EXPECT_EQ(CountPlainMessages(wnd.m_hWnd, message), 0);
    }
    wnd.DestroyWindow();
    ::DestroyWindow(hWndOther);
}

TEST_F(AfxWndTest, UnhandledMessagesReachTheWindowsOwnProcedure)
{
    MapWindow wnd;
    ASSERT_TRUE(wnd.SubclassWindow(CreatePlainWindow()));
    PlainProcLog().clear();
    // The map has no entry for WM_APP, so the message goes on to the procedure that was saved at
    // subclassing, and the result of that procedure returns to the sender.
    EXPECT_EQ(wnd.SendMessage(WM_APP, 11, 22), kPlainAppResult);
    ASSERT_EQ(CountPlainMessages(wnd.m_hWnd, WM_APP), 1);
    EXPECT_EQ(PlainProcLog().back().wParam, 11u);
    EXPECT_EQ(PlainProcLog().back().lParam, 22);
    // A command without an entry goes on to the window's procedure too.
    wnd.SendMessage(WM_COMMAND, 501);
    // 501 lies just past the single entry for 500 and below the range that starts at 600.
    EXPECT_EQ(CountPlainMessages(wnd.m_hWnd, WM_COMMAND), 1);
    wnd.DestroyWindow();
}

TEST_F(AfxWndTest, DefaultPassesTheCurrentMessageToTheOwnProcedure)
{
    MapWindow wnd;
    ASSERT_TRUE(wnd.SubclassWindow(CreatePlainWindow()));
    // The handlers now record and then pass on. Default() takes no arguments, so the framework
    // itself must keep the message being handled. The comparisons below show that the original
    // wParam and lParam arrive, not values rebuilt from the handler's arguments.
    wnd.m_bCallDefault = TRUE;
    PlainProcLog().clear();

    wnd.SendMessage(WM_MOUSEMOVE, MK_CONTROL, MAKELPARAM(3, 4));
    ASSERT_EQ(CountPlainMessages(wnd.m_hWnd, WM_MOUSEMOVE), 1);
    EXPECT_EQ(PlainProcLog().back().wParam, (WPARAM)MK_CONTROL);
    EXPECT_EQ(PlainProcLog().back().lParam, MAKELPARAM(3, 4));

    // The base handler of the map entry is Default() as well.
    // An id that is no system command: the default procedure ignores it.
    wnd.SendMessage(WM_SYSCOMMAND, 0x20, 0);
    EXPECT_EQ(CountPlainMessages(wnd.m_hWnd, WM_SYSCOMMAND), 1);
    wnd.DestroyWindow();
}

TEST_F(AfxWndTest, DestroyedWindowDetachesItsObjectAndClearsTheMainWindow)
{
    CWinApp app;
    MapWindow wnd;
    ASSERT_TRUE(wnd.SubclassWindow(CreatePlainWindow()));
    app.m_pMainWnd = &wnd;
    // Copied first, because the object loses its handle during the destroy.
    HWND hWnd = wnd.m_hWnd;
    ::DestroyWindow(hWnd);
    // The window is destroyed by its handle, behind the object's back. The object still learns of
    // it because it is subclassed and so receives the window's last messages. They clear the
    // handle, remove the map entry and lead to one PostNcDestroy call. The application's pointer
    // is reset as well, or it would go on naming an object without a window.
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    EXPECT_EQ(wnd.m_nPostNcDestroy, 1);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST_F(AfxWndTest, ControlTakesBackItsColourMessage)
{
    ParentWindow parent;
    ASSERT_TRUE(parent.SubclassWindow(CreatePlainWindow()));
    ReflectingStatic label;
    ASSERT_TRUE(CreateLabel(label, parent));
    HBRUSH hBrush = ::CreateSolidBrush(RGB(1, 2, 3));
    label.m_hBrush = hBrush;

    HDC hDC = ::GetDC(label.m_hWnd);
    // This is the message Windows sends to a parent when a static is about to paint. The parent
    // has no entry for it and finds the label through the handle in lParam. The label's brush
    // becomes the result, and the parent's own procedure is not asked.
    EXPECT_EQ(parent.SendMessage(WM_CTLCOLORSTATIC, (WPARAM)hDC, (LPARAM)label.m_hWnd), (LRESULT)hBrush);
    EXPECT_EQ(label.m_nCtlColor, 1);
    EXPECT_EQ(label.m_nCtlColorKind, (UINT)CTLCOLOR_STATIC);
    EXPECT_EQ(label.m_hCtlColorDC, hDC);
    EXPECT_EQ(CountPlainMessages(parent.m_hWnd, WM_CTLCOLORSTATIC), 0);

    // Without a brush from the control, the parent's own handling decides.
    label.m_hBrush = NULL;
    parent.SendMessage(WM_CTLCOLORSTATIC, (WPARAM)hDC, (LPARAM)label.m_hWnd);
    // The control was asked again, but its NULL counts as no answer, so the message went on to the
    // parent's procedure.
    EXPECT_EQ(label.m_nCtlColor, 2);
    EXPECT_EQ(CountPlainMessages(parent.m_hWnd, WM_CTLCOLORSTATIC), 1);
    ::ReleaseDC(label.m_hWnd, hDC);

    // The static asks its parent while it paints itself.
    parent.ShowWindow(SW_SHOWNOACTIVATE);
    label.m_hBrush = hBrush;
    label.RedrawWindow();
    // A lower bound, because Windows decides how often the static asks while it is shown and
    // redrawn.
    EXPECT_GE(label.m_nCtlColor, 3);

    // The windows go first and the brush after them, so nothing can still paint with a deleted
    // brush.
    parent.DestroyWindow();
    ::DeleteObject(hBrush);
}

TEST_F(AfxWndTest, ControlTakesBackItsClickNotificationBeforeTheParent)
{
    ParentWindow parent;
    ASSERT_TRUE(parent.SubclassWindow(CreatePlainWindow()));
    parent.ShowWindow(SW_SHOWNOACTIVATE);
    ReflectingStatic label;
    ASSERT_TRUE(CreateLabel(label, parent));

    // A real click on the static makes it send STN_CLICKED to the parent.
    label.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    label.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    PumpMessages();
    EXPECT_EQ(label.m_nClicked, 1);
    // The parent's entry for 700 would fit this notification too, with the same id and code 0. It
    // stays at zero because the control's reflecting entry is tried first and ends the search.
    EXPECT_EQ(parent.m_nCommand, 0);

    // A notification that the control has no entry for goes to the parent's map.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(700, STN_DBLCLK), (LPARAM)label.m_hWnd);
    // The label has no entry for a double click, and the parent's entry has the right id but the
    // wrong code, so neither counter moves.
    EXPECT_EQ(parent.m_nCommand, 0);
    // A second control with the same id 700, but with a bare CWnd that reflects nothing. Its click
    // reaches the parent's entry, and the label's count stays at 1: the control is found by the
    // handle in lParam, not by its id.
    CWnd button;
    ASSERT_TRUE(button.Attach(::CreateWindowA("BUTTON", "b", WS_CHILD | WS_VISIBLE, 5, 40, 60, 20,
                                              parent.m_hWnd, (HMENU)700, NULL, NULL)));
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(700, BN_CLICKED), (LPARAM)button.m_hWnd);
    EXPECT_EQ(parent.m_nCommand, 1);
    EXPECT_EQ(label.m_nClicked, 1);
    parent.DestroyWindow();
}

TEST_F(AfxWndTest, DetachedWindowsReachTheirOwnProcedureAndNoObject)
{
    ParentWindow parent;
    ASSERT_TRUE(parent.SubclassWindow(CreatePlainWindow()));
    MapWindow child;
    ASSERT_TRUE(child.SubclassWindow(CreatePlainWindow(parent.m_hWnd)));
    CWnd attached;
    ASSERT_TRUE(attached.Attach(CreatePlainWindow()));
    // The handles are copied now because the objects will have forgotten them after the detach.
    HWND hParent = parent.m_hWnd;
    HWND hChild = child.m_hWnd;
    HWND hAttached = attached.m_hWnd;
    HWND hTemporary = CreatePlainWindow();
    CWnd* pTemporary = CWnd::FromHandle(hTemporary);
    ASSERT_NE(pTemporary, nullptr);

    // One call meets every kind of object set up above. The two subclassed windows must get their
    // own procedure back, the attached one only has to lose its object, and the temporary one
    // stays where it is.
    AfxDetachWindowObjects();

    EXPECT_EQ(parent.m_hWnd, nullptr);
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_EQ(attached.m_hWnd, nullptr);
    for (HWND hWnd : { hParent, hChild, hAttached })
    {
        SCOPED_TRACE(hWnd == hParent ? "parent" : hWnd == hChild ? "child" : "attached");
        EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
        EXPECT_EQ((WNDPROC)::GetWindowLongPtrA(hWnd, GWLP_WNDPROC), PlainWindowProc());
    }

    PlainProcLog().clear();
    child.m_calls.clear();
    ::SendMessageA(hChild, WM_MOUSEMOVE, 0, 0);
    ::SendMessageA(hParent, WM_COMMAND, 700, 0);
    // Both messages have entries in the maps of these objects, so any link left between window and
    // object would show here.
    EXPECT_TRUE(child.m_calls.empty());
    EXPECT_EQ(parent.m_nCommand, 0);
    EXPECT_EQ(CountPlainMessages(hChild, WM_MOUSEMOVE), 1);
    EXPECT_EQ(CountPlainMessages(hParent, WM_COMMAND), 1);

    // The objects no longer own their windows: destroying them leaves the windows be.
    ::DestroyWindow(hParent);
    ::DestroyWindow(hAttached);
    // Destroying the parent took the child window with it, and still the child's object heard
    // nothing.
    EXPECT_EQ(child.m_nPostNcDestroy, 0);
    // Nothing is freed after a fault: the temporary stays, still standing for its window.
    EXPECT_EQ(CWnd::FromHandle(hTemporary), pTemporary);
    EXPECT_EQ(pTemporary->m_hWnd, hTemporary);
    // The idle cleanup must not free the temporary after the detach either, so a pointer to it
    // that is still held stays usable.
    AfxDeleteTempObjectsAtIdle();
    EXPECT_EQ(CWnd::FromHandle(hTemporary), pTemporary);
    ::DestroyWindow(hTemporary);
}

TEST_F(AfxWndTest, WindowSubclassedAfterUsKeepsReachingTheOriginalProcedure)
{
    MapWindow wnd;
    HWND hWnd = CreatePlainWindow();
    ASSERT_TRUE(wnd.SubclassWindow(hWnd));
    // The foreign procedure is now the first to be called, then AfxWndProc, then the plain one.
    g_pfnNextProc = (WNDPROC)::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)ForeignSubclassProc);

    // The window's current procedure is not ours here. Writing the original back would cut out the
    // foreign subclass, so ours stays in the chain and has to find the original procedure with no
    // object attached.
    AfxDetachWindowObjects();
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    PlainProcLog().clear();
    // This result comes from the plain procedure, so the message got through both procedures above
    // it.
    EXPECT_EQ(::SendMessageA(hWnd, WM_APP, 0, 0), kPlainAppResult);
    ::SendMessageA(hWnd, WM_MOUSEMOVE, 0, 0);
    // The log still holds "PreSubclassWindow" from the setup, so the test looks for the one name
    // instead of an empty list.
    EXPECT_TRUE(std::find(wnd.m_calls.begin(), wnd.m_calls.end(), "OnMouseMove") == wnd.m_calls.end());
    EXPECT_EQ(CountPlainMessages(hWnd, WM_MOUSEMOVE), 1);
    ::DestroyWindow(hWnd);
}

TEST_F(AfxWndTest, SubclassingAgainBelowAForeignSubclassKeepsTheOriginalProcedure)
{
    HWND hWnd = CreatePlainWindow();
    {
        MapWindow first;
        ASSERT_TRUE(first.SubclassWindow(hWnd));
        g_pfnNextProc = (WNDPROC)::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)ForeignSubclassProc);
        // Our procedure cannot leave the chain: the foreign one passes messages to it.
        EXPECT_EQ(first.UnsubclassWindow(), hWnd);
    }
    MapWindow second;
    // The procedure found on the window is now the foreign one, which passes messages on to ours.
    // Taking it as the one to call next would send each unhandled message round in a circle. The
    // original from the first subclassing has to be kept and used again.
    ASSERT_TRUE(second.SubclassWindow(hWnd));
    PlainProcLog().clear();
    ::SendMessageA(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(1, 2));
    // The second object gets the message once, although the chain was built while the first one
    // was attached.
    EXPECT_EQ(second.m_calls, (std::vector<std::string>{ "PreSubclassWindow", "OnMouseMove" }));
    EXPECT_EQ(::SendMessageA(hWnd, WM_APP, 0, 0), kPlainAppResult);
    EXPECT_EQ(CountPlainMessages(hWnd, WM_APP), 1);
    second.Detach();
    ::DestroyWindow(hWnd);
}

TEST_F(AfxWndTest, WindowOperationsAreThePlatformCalls)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.Attach(CreatePlainWindow(NULL, 0, 50, 60, 300, 200)));
    CWnd child;
    ASSERT_TRUE(child.Attach(CreatePlainWindow(wnd.m_hWnd, WS_BORDER, 10, 20, 100, 40)));

    wnd.SetWindowText("Caption text");
    CString strText;
    wnd.GetWindowText(strText);
    EXPECT_STREQ(strText, "Caption text");
    EXPECT_EQ(wnd.GetWindowTextLength(), 12);
    char szShort[5];
    // Room for five characters holds four and the terminator, and the returned count leaves the
    // terminator out.
    EXPECT_EQ(wnd.GetWindowText(szShort, 5), 4);
    EXPECT_STREQ(szShort, "Capt");

    EXPECT_EQ(child.GetParent(), &wnd);
    EXPECT_TRUE(child.GetStyle() & WS_CHILD);
    EXPECT_TRUE(child.GetStyle() & WS_BORDER);

    CRect rcWindow;
    child.GetWindowRect(&rcWindow);
    CRect rcClient;
    child.GetClientRect(&rcClient);
    EXPECT_EQ(rcWindow.Width(), 100);
    // WS_BORDER takes one border width from each side of the 100.
    EXPECT_EQ(rcClient.Width(), 100 - 2 * ::GetSystemMetrics(SM_CXBORDER));
    CRect rcClientOnScreen = rcClient;
    // The rectangle and the point overload must agree: client origin 0, 0 lies one border inside
    // the window's left edge.
    child.ClientToScreen(&rcClientOnScreen);
    CPoint ptClient(0, 0);
    child.ClientToScreen(&ptClient);
    EXPECT_EQ(rcClientOnScreen.left, ptClient.x);
    EXPECT_EQ(rcClientOnScreen.top, ptClient.y);
    EXPECT_EQ(rcClientOnScreen.left, rcWindow.left + ::GetSystemMetrics(SM_CXBORDER));
    // GetWindowRect answers in screen coordinates. Mapped into the parent's client area, the child
    // is back where it was created: 10 + 100 gives 110 and 20 + 40 gives 60.
    wnd.ScreenToClient(&rcWindow);
    EXPECT_EQ(RectText(rcWindow), RectText(10, 20, 110, 60));

    ASSERT_TRUE(child.SetWindowPos(NULL, 15, 25, 80, 30, SWP_NOZORDER));
    child.GetWindowRect(&rcWindow);
    wnd.ScreenToClient(&rcWindow);
    // 15 + 80 gives 95 and 25 + 30 gives 55.
    EXPECT_EQ(RectText(rcWindow), RectText(15, 25, 95, 55));

    CFont font;
    LOGFONTA lf = {};
    // A negative height asks for the height of the characters, a positive one for that of the
    // whole cell.
    lf.lfHeight = -13;
    strcpy(lf.lfFaceName, "Tahoma");
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    EXPECT_EQ(child.GetFont(), nullptr);   // the plain class keeps no font
    CWnd button;
    ASSERT_TRUE(button.Attach(::CreateWindowA("BUTTON", "b", WS_CHILD, 0, 0, 50, 20, wnd.m_hWnd,
                                              (HMENU)42, NULL, NULL)));
    button.SetFont(&font, FALSE);
    // The control stores just the font handle, so the handles are compared. The line below shows
    // that the handle also leads back to the CFont object that owns it.
    EXPECT_EQ(button.GetFont()->m_hObject, font.m_hObject);
    EXPECT_EQ(CFont::FromHandle(font), &font);
    EXPECT_EQ(button.GetDlgCtrlID(), 42);
    EXPECT_EQ(wnd.GetDlgItem(42), &button);

    EXPECT_FALSE(wnd.IsIconic());
    wnd.ShowWindow(SW_SHOWMINNOACTIVE);
    EXPECT_TRUE(wnd.IsIconic());
    EXPECT_NE(wnd.GetSystemMenu(FALSE), nullptr);

    wnd.DestroyWindow();
    // The child object still holds its handle here: it was attached without subclassing, so nobody
    // told it that its window went down with the parent. The two Detach calls drop such stale
    // handles before the destructors run.
    EXPECT_FALSE(::IsWindow(child.m_hWnd));
    child.Detach();
    button.Detach();
}

TEST_F(AfxWndTest, CenterWindowCentresOverTheOwnerWithinTheWorkArea)
{
    RECT rcWork;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcWork, 0);
    CWnd owner;
    ASSERT_TRUE(owner.Attach(CreatePlainWindow(NULL, 0, rcWork.left + 100, rcWork.top + 100, 400, 300)));
    owner.ShowWindow(SW_SHOWNOACTIVATE);
    CWnd box;
    // WS_POPUP makes the given window the owner and not the parent, so the box is placed in screen
    // coordinates.
    ASSERT_TRUE(box.Attach(::CreateWindowA("AfxTestPlain", "box", WS_POPUP | WS_CAPTION, 0, 0, 200, 100,
                                           owner.m_hWnd, NULL, NULL, NULL)));
    box.CenterWindow();
    CRect rcBox;
    box.GetWindowRect(&rcBox);
    // Counted from the corner of the work area, the owner spans 100 to 500 across and 100 to 400
    // down, with its centre at 300, 250. Half of the 200 by 100 box taken off gives 200, 200.
    EXPECT_EQ(RectText(rcBox), RectText(rcWork.left + 200, rcWork.top + 200, rcWork.left + 400, rcWork.top + 300));

    // Over an owner at the edge, the window is pushed back into the work area.
    owner.SetWindowPos(NULL, rcWork.left - 150, rcWork.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    box.CenterWindow();
    box.GetWindowRect(&rcBox);
    // The owner's centre is now 50 to the right of the work area's edge. A centred box would begin
    // at -50, so it is moved to 0.
    EXPECT_EQ(rcBox.left, rcWork.left);

    // A hidden owner is no place to centre on: the work area is.
    owner.ShowWindow(SW_HIDE);
    box.CenterWindow();
    box.GetWindowRect(&rcBox);
    // The owner's centre is still at 50, so this midpoint can only come from the work area.
    EXPECT_EQ((rcBox.left + rcBox.right) / 2, (rcWork.left + rcWork.right) / 2);

    // A child is centred in its parent's client area.
    CWnd child;
    ASSERT_TRUE(child.Attach(CreatePlainWindow(owner.m_hWnd, 0, 0, 0, 100, 50)));
    // The parent is still hidden from the step above, which makes no difference for a child.
    child.CenterWindow();
    CRect rcParent;
    owner.GetClientRect(&rcParent);
    CRect rcChild;
    child.GetWindowRect(&rcChild);
    owner.ScreenToClient(&rcChild);
    // Half of the child's 100 by 50 is taken off the centre of the client area.
    EXPECT_EQ(rcChild.left, rcParent.Width() / 2 - 50);
    EXPECT_EQ(rcChild.top, rcParent.Height() / 2 - 25);
    box.DestroyWindow();
    owner.DestroyWindow();
    // The child window was destroyed with the owner, so its object gives up the handle without
    // destroying anything.
    child.Detach();
}
