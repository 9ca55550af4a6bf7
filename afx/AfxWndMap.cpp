// The window map: attaching, subclassing and detaching window objects, temporary objects,
// and detaching every object for the crash path.
#include "AfxWndState.h"

#include "AfxMenu.h"

namespace {

// The state lives behind a Win32 TLS slot, not a thread_local: the crash path reads it
// after a fault that may have broken the heap, and a thread_local's first use on a
// thread allocates. A thread that never used the framework has no state at all.
DWORD g_dwStateSlot = TLS_OUT_OF_INDEXES;

// Gives a window that leaves its object its own procedure back. When something
// subclassed the window after us, our procedure stays in its chain and must go on
// reaching the original one. TRUE when the procedure was given back (or never taken).
bool GiveBackProcedure(HWND hWnd, WNDPROC pfnSuper)
{
    if (!::IsWindow(hWnd))
        return true;
    if ((WNDPROC)::GetWindowLongPtrA(hWnd, GWLP_WNDPROC) != AfxWndProc)
        return false;
    ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)pfnSuper);
    return true;
}

}  // namespace

AfxWindowState* AfxExistingWindowState()
{
    DWORD dwSlot = g_dwStateSlot;
    return dwSlot == TLS_OUT_OF_INDEXES ? NULL : static_cast<AfxWindowState*>(::TlsGetValue(dwSlot));
}

AfxWindowState& AfxGetWindowState()
{
    if (g_dwStateSlot == TLS_OUT_OF_INDEXES)
    {
        DWORD dwSlot = ::TlsAlloc();
        if (::InterlockedCompareExchange(reinterpret_cast<LONG*>(&g_dwStateSlot), (LONG)dwSlot,
                                         (LONG)TLS_OUT_OF_INDEXES) != (LONG)TLS_OUT_OF_INDEXES)
            ::TlsFree(dwSlot);
    }
    AfxWindowState* pState = AfxExistingWindowState();
    if (pState == NULL)
    {
        // Never deleted: it is kept also when its thread ends before the process.
        pState = new AfxWindowState;
        ::TlsSetValue(g_dwStateSlot, pState);
    }
    return *pState;
}

WNDPROC AfxFindSuperProc(HWND hWnd)
{
    AfxWindowState* pState = AfxExistingWindowState();
    if (pState == NULL)
        return NULL;
    auto it = pState->superProcs.find(hWnd);
    return it != pState->superProcs.end() ? it->second : NULL;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    AfxWindowState* pState = AfxExistingWindowState();
    return pState != NULL ? pState->windows.LookupPermanent(hWnd) : NULL;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    return hWnd != NULL ? AfxGetWindowState().windows.FromHandle(hWnd) : NULL;
}

void CWnd::DeleteTempMap()
{
    if (AfxWindowState* pState = AfxExistingWindowState())
        pState->windows.DeleteTemp();
}

BOOL CWnd::Attach(HWND hWndNew)
{
    if (hWndNew == NULL || FromHandlePermanent(hWndNew) != NULL)
        return FALSE;
    return AfxGetWindowState().windows.Attach(this, hWndNew);
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd != NULL && FromHandlePermanent(hWnd) == this)
    {
        AfxWindowState& state = AfxGetWindowState();
        state.windows.Detach(this);
        auto it = state.superProcs.find(hWnd);
        if (it != state.superProcs.end() && GiveBackProcedure(hWnd, it->second) &&
            !state.windows.IsAbandoned())
            state.superProcs.erase(it);
    }
    m_hWnd = NULL;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!::IsWindow(hWnd) || !Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    // A window whose chain still holds our procedure (someone subclassed it after us)
    // keeps its original procedure as the one to pass messages on to.
    AfxWindowState& state = AfxGetWindowState();
    if (state.superProcs.find(hWnd) == state.superProcs.end())
        state.superProcs[hWnd] = (WNDPROC)::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)AfxWndProc);
    return TRUE;
}

HWND CWnd::UnsubclassWindow()
{
    return Detach();
}

void AFXAPI AfxDetachWindowObjects()
{
    // The objects may lie in stack storage that is about to be released: clearing m_hWnd
    // is all that is done to them. Entries are kept, not erased, and temporary objects
    // stay: the fault may have broken the heap, and the process's end frees them.
    AfxWindowState* pState = AfxExistingWindowState();
    if (pState == NULL)
        return;
    pState->windows.Abandon();
    for (auto& entry : pState->superProcs)
        GiveBackProcedure(entry.first, entry.second);
}

void AFXAPI AfxLockTempMaps()
{
    ++AfxGetWindowState().nTempMapLocks;
}

void AFXAPI AfxUnlockTempMaps()
{
    --AfxGetWindowState().nTempMapLocks;
}

void AFXAPI AfxDeleteTempObjectsAtIdle()
{
    // Nothing is freed after a fault, and a thread without state has nothing to free:
    // the other maps are thread_locals that must not be touched for the first time here.
    AfxWindowState* pState = AfxExistingWindowState();
    if (pState == NULL || pState->windows.IsAbandoned() || pState->nTempMapLocks != 0)
        return;
    pState->windows.DeleteTemp();
    CGdiObject::DeleteTempMap();
    CDC::DeleteTempMap();
    CMenu::DeleteTempMap();
}
