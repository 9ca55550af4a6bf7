#include "AfxWnd.h"

#include "AfxMenu.h"
#include "AfxWinApp.h"
#include "AfxWndMessages.h"

#include <map>

namespace {

// A window's entry: its object, and the procedure the window had before it was
// subclassed. The procedure is kept here, not in the object, so that the window can be
// given it back without reading anything from the object (AfxDetachWindowObjects).
struct WndMapEntry
{
    CWnd* pWnd;         // NULL once detached while our procedure stays in the window's chain
    WNDPROC pfnSuper;   // NULL when the window is attached but not subclassed
};

struct WndThreadState
{
    std::map<HWND, WndMapEntry> permanent;
    std::map<HWND, CWnd*> temporary;   // objects owned by the map
    MSG current = {};                  // the message AfxWndProc handles now, for Default()
    int nTempMapLocks = 0;   // framework calls running that may hold temporary objects
    // Set by AfxDetachWindowObjects: from then on the maps keep what they hold (no node is
    // erased, no object deleted) until the process ends, since the heap may be broken.
    bool bAbandoned = false;
};

// The state lives behind a Win32 TLS slot, not a thread_local: the crash path reads it
// after a fault that may have broken the heap, and a thread_local's first use on a
// thread allocates. A thread that never used the framework has no state at all.
DWORD g_dwStateSlot = TLS_OUT_OF_INDEXES;

WndThreadState* ExistingState()
{
    DWORD dwSlot = g_dwStateSlot;
    return dwSlot == TLS_OUT_OF_INDEXES ? NULL : static_cast<WndThreadState*>(::TlsGetValue(dwSlot));
}

// Kept until the process ends, also when its thread ends before.
WndThreadState& State()
{
    if (g_dwStateSlot == TLS_OUT_OF_INDEXES)
    {
        DWORD dwSlot = ::TlsAlloc();
        if (::InterlockedCompareExchange(reinterpret_cast<LONG*>(&g_dwStateSlot), (LONG)dwSlot,
                                         (LONG)TLS_OUT_OF_INDEXES) != (LONG)TLS_OUT_OF_INDEXES)
            ::TlsFree(dwSlot);
    }
    WndThreadState* pState = ExistingState();
    if (pState == NULL)
    {
        pState = new WndThreadState;
        ::TlsSetValue(g_dwStateSlot, pState);
    }
    return *pState;
}

// Looks only: a thread without state has no entries.
WndMapEntry* FindEntry(HWND hWnd)
{
    WndThreadState* pState = ExistingState();
    if (pState == NULL)
        return NULL;
    auto it = pState->permanent.find(hWnd);
    return it != pState->permanent.end() ? &it->second : NULL;
}

// Gives a window that leaves its object its own procedure back. When something
// subclassed the window after us, our procedure stays in its chain: the entry must then
// stay, without object, so that the chain still reaches the original procedure.
// TRUE when the entry can go.
bool GiveBackProcedure(HWND hWnd, const WndMapEntry& entry)
{
    if (entry.pfnSuper == NULL || !::IsWindow(hWnd))
        return true;
    if ((WNDPROC)::GetWindowLongPtrA(hWnd, GWLP_WNDPROC) != AfxWndProc)
        return false;
    ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)entry.pfnSuper);
    return true;
}

void ReleaseWindow(HWND hWnd)
{
    WndThreadState& state = State();
    auto it = state.permanent.find(hWnd);
    if (it == state.permanent.end())
        return;
    it->second.pWnd = NULL;
    if (GiveBackProcedure(hWnd, it->second) && !state.bAbandoned)
        state.permanent.erase(it);
}

}  // namespace

CWnd::CWnd()
    : m_hWnd(NULL)
{
}

CWnd::~CWnd()
{
    if (m_hWnd != NULL)
        DestroyWindow();
}

HWND CWnd::GetSafeHwnd() const
{
    // Framework code calls this through pointers that may be NULL; the library is built
    // with -fno-delete-null-pointer-checks so that the test survives optimisation.
    return this == NULL ? NULL : m_hWnd;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    WndMapEntry* pEntry = FindEntry(hWnd);
    return pEntry != NULL ? pEntry->pWnd : NULL;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (hWnd == NULL)
        return NULL;
    if (CWnd* pWnd = FromHandlePermanent(hWnd))
        return pWnd;
    CWnd*& pTemp = State().temporary[hWnd];
    if (pTemp == NULL)
    {
        pTemp = new CWnd;
        pTemp->m_hWnd = hWnd;
    }
    return pTemp;
}

void CWnd::DeleteTempMap()
{
    WndThreadState* pState = ExistingState();
    if (pState == NULL || pState->bAbandoned)
        return;
    auto& temporary = pState->temporary;
    for (auto& entry : temporary)
    {
        entry.second->m_hWnd = NULL;   // the window is not the temporary's to destroy
        delete entry.second;
    }
    temporary.clear();
}

BOOL CWnd::Attach(HWND hWndNew)
{
    if (hWndNew == NULL || m_hWnd != NULL || FromHandlePermanent(hWndNew) != NULL)
        return FALSE;
    State().permanent[hWndNew] = WndMapEntry{ this, NULL };
    m_hWnd = hWndNew;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd != NULL && FromHandlePermanent(hWnd) == this)
        ReleaseWindow(hWnd);
    m_hWnd = NULL;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!::IsWindow(hWnd) || !Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    WNDPROC pfnOld = (WNDPROC)::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)AfxWndProc);
    if (WndMapEntry* pEntry = FindEntry(hWnd))
        pEntry->pfnSuper = pfnOld;
    return TRUE;
}

HWND CWnd::UnsubclassWindow()
{
    return Detach();
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID lpParam)
{
    if (m_hWnd != NULL)
        return FALSE;
    HWND hWnd = ::CreateWindowExA(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, nWidth,
                                  nHeight, hWndParent, nIDorHMenu, AfxGetInstanceHandle(), lpParam);
    if (hWnd == NULL)
        return FALSE;
    if (!SubclassWindow(hWnd))
    {
        ::DestroyWindow(hWnd);
        return FALSE;
    }
    return TRUE;
}

DWORD CWnd::GetStyle() const
{
    return (DWORD)::GetWindowLongA(m_hWnd, GWL_STYLE);
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

CWnd* CWnd::GetParent() const
{
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

void CWnd::SetWindowText(LPCTSTR lpszString)
{
    ::SetWindowTextA(m_hWnd, lpszString);
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const
{
    return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString& rString) const
{
    int nLength = ::GetWindowTextLengthA(m_hWnd);
    nLength = ::GetWindowTextA(m_hWnd, rString.GetBuffer(nLength), nLength + 1);
    rString.ReleaseBuffer(nLength > 0 ? nLength : 0);
}

int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLengthA(m_hWnd);
}

CFont* CWnd::GetFont() const
{
    return CFont::FromHandle((HFONT)::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    ::SendMessageA(m_hWnd, WM_SETFONT, (WPARAM)pFont->GetSafeHandle(), bRedraw);
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::GetClientRect(m_hWnd, lpRect);
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    ::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    ::ClientToScreen(m_hWnd, lpPoint);
}

void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::MapWindowPoints(m_hWnd, NULL, (LPPOINT)lpRect, 2);
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    ::ScreenToClient(m_hWnd, lpPoint);
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::MapWindowPoints(NULL, m_hWnd, (LPPOINT)lpRect, 2);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const
{
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert));
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    return ::SetWindowPos(m_hWnd, pWndInsertAfter->GetSafeHwnd(), x, y, cx, cy, nFlags);
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    return ::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    return ::EnableWindow(m_hWnd, bEnable);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    HWND hWndCenter = pAlternateOwner->GetSafeHwnd();
    RECT rcArea;
    RECT rcCenter;
    if (GetStyle() & WS_CHILD)
    {
        // Within the parent's client area, over the alternate window if there is one.
        HWND hWndParent = ::GetParent(m_hWnd);
        ::GetClientRect(hWndParent, &rcArea);
        rcCenter = rcArea;
        if (hWndCenter != NULL)
        {
            ::GetWindowRect(hWndCenter, &rcCenter);
            ::MapWindowPoints(NULL, hWndParent, (LPPOINT)&rcCenter, 2);
        }
    }
    else
    {
        if (hWndCenter == NULL)
            hWndCenter = ::GetWindow(m_hWnd, GW_OWNER);
        // An owner that cannot be seen is no place to centre on.
        if (hWndCenter != NULL && (!::IsWindowVisible(hWndCenter) || ::IsIconic(hWndCenter)))
            hWndCenter = NULL;
        MONITORINFO mi;
        ZeroMemory(&mi, sizeof(mi));
        mi.cbSize = sizeof(mi);
        HMONITOR hMonitor = ::MonitorFromWindow(hWndCenter != NULL ? hWndCenter : m_hWnd,
                                                MONITOR_DEFAULTTONEAREST);
        if (::GetMonitorInfoA(hMonitor, &mi))
            rcArea = mi.rcWork;
        else
            ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcArea, 0);
        if (hWndCenter != NULL)
            ::GetWindowRect(hWndCenter, &rcCenter);
        else
            rcCenter = rcArea;
    }

    RECT rcWindow;
    ::GetWindowRect(m_hWnd, &rcWindow);
    int nWidth = rcWindow.right - rcWindow.left;
    int nHeight = rcWindow.bottom - rcWindow.top;
    int x = (rcCenter.left + rcCenter.right) / 2 - nWidth / 2;
    int y = (rcCenter.top + rcCenter.bottom) / 2 - nHeight / 2;
    // Keep the whole window inside the area; its top left corner wins when it is too big.
    if (x + nWidth > rcArea.right)
        x = rcArea.right - nWidth;
    if (x < rcArea.left)
        x = rcArea.left;
    if (y + nHeight > rcArea.bottom)
        y = rcArea.bottom - nHeight;
    if (y < rcArea.top)
        y = rcArea.top;
    ::SetWindowPos(m_hWnd, NULL, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn* prgnUpdate, UINT flags)
{
    return ::RedrawWindow(m_hWnd, lpRectUpdate, NULL, flags);
}

void CWnd::Invalidate(BOOL bErase)
{
    ::InvalidateRect(m_hWnd, NULL, bErase);
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(m_hWnd, nIDEvent);
}

CDC* CWnd::GetDC()
{
    return CDC::FromHandle(::GetDC(m_hWnd));
}

int CWnd::ReleaseDC(CDC* pDC)
{
    return ::ReleaseDC(m_hWnd, pDC->GetSafeHdc());
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == NULL)
        return FALSE;
    BOOL bResult = ::DestroyWindow(m_hWnd);
    // A subclassed window detached itself at WM_NCDESTROY; an attached one is detached here.
    if (bResult && m_hWnd != NULL)
        Detach();
    return bResult;
}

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
    WndMapEntry* pEntry = FindEntry(m_hWnd);
    if (pEntry != NULL && pEntry->pfnSuper != NULL)
        return ::CallWindowProcA(pEntry->pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    const MSG& current = State().current;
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

void CWnd::OnNcDestroyed()
{
    // The main window pointer must not outlive the window (the application main reads it).
    CWinApp* pApp = AfxGetApp();
    if (pApp != NULL && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = NULL;
    Detach();
    PostNcDestroy();
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    WndMapEntry* pEntry = FindEntry(hWnd);
    if (pEntry == NULL)
        return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    CWnd* pWnd = pEntry->pWnd;
    if (pWnd == NULL)
        return ::CallWindowProcA(pEntry->pfnSuper, hWnd, nMsg, wParam, lParam);

    WndThreadState& state = State();

    MSG previous = state.current;
    state.current.hwnd = hWnd;
    state.current.message = nMsg;
    state.current.wParam = wParam;
    state.current.lParam = lParam;
    AfxLockTempMaps();

    LRESULT lResult = pWnd->WindowProc(nMsg, wParam, lParam);
    if (nMsg == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == pWnd)
        pWnd->OnNcDestroyed();

    AfxUnlockTempMaps();
    state.current = previous;
    return lResult;
}

void AFXAPI AfxDetachWindowObjects()
{
    // The objects may lie in stack storage that is about to be released: clearing m_hWnd
    // is all that is done to them. Entries are marked, not erased, and temporary objects
    // stay: the fault may have broken the heap, and the process's end frees them.
    WndThreadState* pState = ExistingState();
    if (pState == NULL)
        return;
    pState->bAbandoned = true;
    for (auto& entry : pState->permanent)
    {
        if (entry.second.pWnd != NULL)
            entry.second.pWnd->m_hWnd = NULL;
        entry.second.pWnd = NULL;
        GiveBackProcedure(entry.first, entry.second);
    }
}

void AFXAPI AfxLockTempMaps()
{
    ++State().nTempMapLocks;
}

void AFXAPI AfxUnlockTempMaps()
{
    --State().nTempMapLocks;
}

void AFXAPI AfxDeleteTempObjectsAtIdle()
{
    // Nothing is freed after a fault, and a thread without state has nothing to free:
    // the other maps are thread_locals that must not be touched for the first time here.
    WndThreadState* pState = ExistingState();
    if (pState == NULL || pState->bAbandoned || pState->nTempMapLocks != 0)
        return;
    CWnd::DeleteTempMap();
    CGdiObject::DeleteTempMap();
    CDC::DeleteTempMap();
    CMenu::DeleteTempMap();
}
