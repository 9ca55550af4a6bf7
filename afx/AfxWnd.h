// CWnd: the framework object that stands for one window. Its definition is in three
// files: AfxWndMap.cpp (the per-thread map from window handles to objects: attaching,
// subclassing, detaching, temporary objects), AfxWndProc.cpp (the window procedure that
// dispatches a subclassed window's messages through the object's message map, reflection,
// Default) and AfxWnd.cpp (creation, destruction and the thin wrappers).
#pragma once

#include "AfxCmdTarget.h"
#include "AfxDC.h"
#include "AfxGdi.h"
#include "AfxGeometry.h"
#include "AfxString.h"

class CMenu;
// The subset has no region class; no CRgn object can exist, so only NULL is passed.
class CRgn;

class CWnd : public CCmdTarget
{
public:
    CWnd();
    // Destroys a window that is still attached.
    ~CWnd() override;

    // Attributes
    HWND m_hWnd;   // the window, owned while attached: the object destroys it
    operator HWND() const { return GetSafeHwnd(); }
    // The window handle, NULL for a NULL object pointer.
    HWND GetSafeHwnd() const;

    // The attached object of hWnd, else a temporary one; NULL for NULL.
    static CWnd* FromHandle(HWND hWnd);
    // The attached object of hWnd, NULL when it has none.
    static CWnd* FromHandlePermanent(HWND hWnd);
    static void DeleteTempMap();

    // Ties the object to a window without taking its messages; FALSE when either is taken.
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    // Attaches, calls PreSubclassWindow, then routes the window's messages through this
    // object's message map; the window's own procedure handles what the map does not.
    BOOL SubclassWindow(HWND hWnd);
    // Gives the window its own procedure back and detaches it.
    HWND UnsubclassWindow();

    // Creation: the window is subclassed once it exists; messages sent while it is
    // being created go to its class's procedure only.
    BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                  int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                  LPVOID lpParam = NULL);

    DWORD GetStyle() const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    CWnd* GetDlgItem(int nID) const;

    void SetWindowText(LPCTSTR lpszString);
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;

    CFont* GetFont() const;   // a temporary; NULL when the window reports no font
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);

    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;

    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;

    CMenu* GetSystemMenu(BOOL bRevert) const;   // a temporary

    // Operations
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    BOOL ShowWindow(int nCmdShow);
    BOOL EnableWindow(BOOL bEnable = TRUE);
    // Centres a top-level window over its owner (or pAlternateOwner), else on the work
    // area; a child window within its parent. The window stays within the work area.
    void CenterWindow(CWnd* pAlternateOwner = NULL);
    BOOL RedrawWindow(LPCRECT lpRectUpdate = NULL, CRgn* prgnUpdate = NULL,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);
    CDC* GetDC();               // a temporary; give it back with ReleaseDC
    int ReleaseDC(CDC* pDC);

    // The message the window procedure handles now, passed on to the window's own
    // procedure (or the default one).
    LRESULT Default();

    // Offers pMsg to PreTranslateMessage of its target window and each parent up to
    // hWndStop; TRUE when one of them handled it.
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

    // Overridables
    virtual BOOL DestroyWindow();
    // Called when the object is tied to an existing window, before its messages come here.
    virtual void PreSubclassWindow();
    // TRUE when pMsg was handled and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Called after the window's last message; the object is detached by then.
    virtual void PostNcDestroy();

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // A message that the parent reflects back to this control (WM_CTLCOLOR* and
    // WM_COMMAND); TRUE when the control's map handled it.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Default handlers, each passing the message on (Default()).
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    // WM_HELP (F1) in a top-level window without Shift, Ctrl or Alt down becomes the Help
    // command (ID_HELP) of the application's main window; anything else goes on (Default()).
    afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);

protected:
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    DECLARE_MESSAGE_MAP()

private:
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    void OnNcDestroyed();
};

// The window procedure of every subclassed window.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// For the crash path: detaches every window object of the calling thread from its
// window. Each object's m_hWnd is cleared (nothing else of the object is touched), each
// subclassed window gets its own procedure back, and the map holds no object afterwards,
// so messages sent later reach the windows' own procedures and no object. Allocates and
// frees nothing; from then on the framework frees nothing either (the heap may be what
// the fault broke), and the process's end releases what the maps hold.
void AFXAPI AfxDetachWindowObjects();

// Frees the thread's temporary objects unless a framework call that may still hold one
// is running on the thread (between AfxLockTempMaps and AfxUnlockTempMaps).
void AFXAPI AfxDeleteTempObjectsAtIdle();
void AFXAPI AfxLockTempMaps();
void AFXAPI AfxUnlockTempMaps();
