// The window procedure of subclassed windows and what it runs: dispatch through message
// maps, reflection of notifications to child controls, and Default().
#include "AfxWndState.h"

#include "AfxWinApp.h"
#include "AfxWndMessages.h"

// AfxWndProc finds the object attached to a window, records the message in the thread's state and
// passes it to WindowProc, which tries OnWndMsg and falls back on the procedure the window had
// before. OnWndMsg offers WM_COMMAND and WM_CTLCOLOR* to the child control first, then calls the
// handler its map entry names. The base handlers end in Default(), which sends on the recorded
// message and not their arguments, so they depend on AfxWndProc handling that message at the time.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_HELPINFO()
END_MESSAGE_MAP()

void CWnd::PreSubclassWindow()
{
}

BOOL CWnd::PreTranslateMessage(MSG* pMsg)
{
    return FALSE;
}

void CWnd::PostNcDestroy()
{
}

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    // hWndStop itself still gets its turn, because the test for it follows the call. GetParent
    // also returns the owner of a popup, so without a stop window the walk can go from a dialog
    // into its owner.
    for (HWND hWnd = pMsg->hwnd; hWnd != NULL; hWnd = ::GetParent(hWnd))
    {
        CWnd* pWnd = FromHandlePermanent(hWnd);
        if (pWnd != NULL && pWnd->PreTranslateMessage(pMsg))
            return TRUE;
        if (hWnd == hWndStop)
            break;
    }
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC pfnSuper = AfxFindSuperProc(m_hWnd);
    if (pfnSuper != NULL)
        return ::CallWindowProcA(pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    const MSG& current = AfxGetWindowState().current;
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    HWND hWndCtrl = (HWND)lParam;
    // A control's notification goes back to the control first.
    if (hWndCtrl != NULL)
    {
        CWnd* pChild = FromHandlePermanent(hWndCtrl);
        LRESULT lResult = 0;
        // Menu and accelerator commands carry no control handle and skip this. When the control
        // takes the notification, OnCmdMsg is not called, so this window's own command handlers do
        // not see it.
        if (pChild != NULL && pChild->OnChildNotify(WM_COMMAND, wParam, lParam, &lResult))
            return TRUE;
    }
    return OnCmdMsg(nID, nCode);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
    {
        const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0);
        if (pEntry == NULL)
            return FALSE;
        // The subtraction turns the message into a CTLCOLOR_* code: WM_CTLCOLORSTATIC gives 0x0138
        // - 0x0132 = 6, which is CTLCOLOR_STATIC.
        HBRUSH hBrush = (this->*AfxFromPmsg<HBRUSH (CWnd::*)(CDC*, UINT)>(pEntry->pfn))(
            CDC::FromHandle((HDC)wParam), message - WM_CTLCOLORMSGBOX);
        if (hBrush == NULL)
            return FALSE;
        *pResult = (LRESULT)hBrush;
        return TRUE;
    }
    if (message == WM_COMMAND)
    {
        const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0);
        if (pEntry == NULL)
            return FALSE;
        (this->*AfxFromPmsg<void (CWnd::*)(void)>(pEntry->pfn))();
        *pResult = 0;
        return TRUE;
    }
    return FALSE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND)
    {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *pResult = 0;
        return TRUE;
    }
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
    {
        CWnd* pChild = FromHandlePermanent((HWND)lParam);
        if (pChild != NULL && pChild->OnChildNotify(message, wParam, lParam, pResult))
            return TRUE;
    }

    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(message, 0, 0);
    if (pEntry == NULL)
        return FALSE;
    LRESULT lResult = 0;
    // The cast back to the handler's type is unchecked, so nSig must describe the function that
    // the entry really holds. An unlisted signature counts as unhandled, and the message goes on
    // to the previous procedure.
    switch (pEntry->nSig)
    {
    case AfxSig_vv:
        (this->*AfxFromPmsg<void (CWnd::*)(void)>(pEntry->pfn))();
        break;
    case AfxSig_bD:
        lResult = (this->*AfxFromPmsg<BOOL (CWnd::*)(CDC*)>(pEntry->pfn))(CDC::FromHandle((HDC)wParam));
        break;
    case AfxSig_vwl:
        (this->*AfxFromPmsg<void (CWnd::*)(UINT, LPARAM)>(pEntry->pfn))((UINT)wParam, lParam);
        break;
    case AfxSig_hv:
        lResult = (LRESULT)(this->*AfxFromPmsg<HCURSOR (CWnd::*)(void)>(pEntry->pfn))();
        break;
    case AfxSig_bWww:
        lResult = (this->*AfxFromPmsg<BOOL (CWnd::*)(CWnd*, UINT, UINT)>(pEntry->pfn))(
            FromHandle((HWND)wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case AfxSig_vwp:
        (this->*AfxFromPmsg<void (CWnd::*)(UINT, CPoint)>(pEntry->pfn))((UINT)wParam, CPoint(lParam));
        break;
    case AfxSig_vt:
        (this->*AfxFromPmsg<void (CWnd::*)(UINT_PTR)>(pEntry->pfn))((UINT_PTR)wParam);
        break;
    case AfxSig_bHELPINFO:
        lResult = (this->*AfxFromPmsg<BOOL (CWnd::*)(HELPINFO*)>(pEntry->pfn))((HELPINFO*)lParam);
        break;
    default:
        return FALSE;
    }
    *pResult = lResult;
    return TRUE;
}

void CWnd::OnPaint()
{
    Default();
}

BOOL CWnd::OnEraseBkgnd(CDC* pDC)
{
    return (BOOL)Default();
}

void CWnd::OnSysCommand(UINT nID, LPARAM lParam)
{
    Default();
}

HCURSOR CWnd::OnQueryDragIcon()
{
    return (HCURSOR)Default();
}

BOOL CWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    return (BOOL)Default();
}

void CWnd::OnMouseMove(UINT nFlags, CPoint point)
{
    Default();
}

void CWnd::OnTimer(UINT_PTR nIDEvent)
{
    Default();
}

BOOL CWnd::OnHelpInfo(HELPINFO* pHelpInfo)
{
    CWinApp* pApp = AfxGetApp();
    CWnd* pMainWnd = pApp != NULL ? pApp->m_pMainWnd : NULL;
    // GetKeyState is negative while a key is down, so this takes plain F1 in a window that is not
    // a child. For a child, Default() lets the system's procedure pass WM_HELP up to the parent.
    if (pMainWnd != NULL && !(GetStyle() & WS_CHILD) && ::GetKeyState(VK_SHIFT) >= 0 &&
        ::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_MENU) >= 0)
    {
        pMainWnd->SendMessage(WM_COMMAND, ID_HELP);
        return TRUE;
    }
    return (BOOL)Default();
}

void CWnd::OnNcDestroyed()
{
    // The main window pointer must not outlive the window (the application main reads it).
    CWinApp* pApp = AfxGetApp();
    if (pApp != NULL && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = NULL;
    Detach();
    // Comes last because an override may delete the object; neither this method nor AfxWndProc
    // reads it afterwards.
    PostNcDestroy();
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC pfnSuper = AfxFindSuperProc(hWnd);
    if (pfnSuper == NULL)
        return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    // The object may have left while this procedure is still in the window's chain; the window
    // then goes on with its previous procedure.
    if (pWnd == NULL)
        return ::CallWindowProcA(pfnSuper, hWnd, nMsg, wParam, lParam);

    AfxWindowState& state = AfxGetWindowState();
    // Handlers can send messages that re-enter this procedure. If a WM_PAINT handler sends
    // WM_GETFONT to a subclassed window, the inner call puts WM_PAINT back on return, and a later
    // Default() still passes on the right message.
    MSG previous = state.current;
    state.current.hwnd = hWnd;
    state.current.message = nMsg;
    state.current.wParam = wParam;
    state.current.lParam = lParam;
    AfxLockTempMaps();

    LRESULT lResult = pWnd->WindowProc(nMsg, wParam, lParam);
    // Looked up again because a handler may have detached or deleted the object; pWnd is only
    // compared, not read, until the match is known. The handlers and the previous procedure run
    // before the object is detached.
    if (nMsg == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == pWnd)
        pWnd->OnNcDestroyed();

    AfxUnlockTempMaps();
    state.current = previous;
    return lResult;
}
