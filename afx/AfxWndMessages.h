// Message-map entries for window messages, each with the handler signature it expects.
#pragma once

#include "AfxMessageMap.h"

// The old message number that the framework uses for every reflected WM_CTLCOLOR*.
#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif

// void OnPaint();
#define ON_WM_PAINT() \
    { WM_PAINT, 0, 0, 0, AfxSig_vv, AFX_PMSG_CAST(void (CWnd::*)(void), &ThisClass::OnPaint) },

// BOOL OnEraseBkgnd(CDC* pDC);
#define ON_WM_ERASEBKGND() \
    { WM_ERASEBKGND, 0, 0, 0, AfxSig_bD, AFX_PMSG_CAST(BOOL (CWnd::*)(CDC*), &ThisClass::OnEraseBkgnd) },

// void OnSysCommand(UINT nID, LPARAM lParam);
#define ON_WM_SYSCOMMAND() \
    { WM_SYSCOMMAND, 0, 0, 0, AfxSig_vwl, AFX_PMSG_CAST(void (CWnd::*)(UINT, LPARAM), &ThisClass::OnSysCommand) },

// HCURSOR OnQueryDragIcon();
#define ON_WM_QUERYDRAGICON() \
    { WM_QUERYDRAGICON, 0, 0, 0, AfxSig_hv, AFX_PMSG_CAST(HCURSOR (CWnd::*)(void), &ThisClass::OnQueryDragIcon) },

// BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
#define ON_WM_SETCURSOR() \
    { WM_SETCURSOR, 0, 0, 0, AfxSig_bWww, AFX_PMSG_CAST(BOOL (CWnd::*)(CWnd*, UINT, UINT), &ThisClass::OnSetCursor) },

// void OnMouseMove(UINT nFlags, CPoint point);
#define ON_WM_MOUSEMOVE() \
    { WM_MOUSEMOVE, 0, 0, 0, AfxSig_vwp, AFX_PMSG_CAST(void (CWnd::*)(UINT, CPoint), &ThisClass::OnMouseMove) },

// void OnTimer(UINT_PTR nIDEvent);
#define ON_WM_TIMER() \
    { WM_TIMER, 0, 0, 0, AfxSig_vt, AFX_PMSG_CAST(void (CWnd::*)(UINT_PTR), &ThisClass::OnTimer) },

// BOOL OnHelpInfo(HELPINFO* pHelpInfo);
#define ON_WM_HELPINFO() \
    { WM_HELP, 0, 0, 0, AfxSig_bHELPINFO, AFX_PMSG_CAST(BOOL (CWnd::*)(HELPINFO*), &ThisClass::OnHelpInfo) },

// HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
// The parent's WM_CTLCOLOR* for this control, reflected back to it; a NULL brush leaves
// the message to the parent.
#define ON_WM_CTLCOLOR_REFLECT() \
    { WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0, AfxSig_hDw, AFX_PMSG_CAST(HBRUSH (CWnd::*)(CDC*, UINT), &ThisClass::CtlColor) },

// void memberFxn();
// The notification wNotifyCode that this control sent its parent, reflected back to it.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
    { WM_REFLECT_BASE + WM_COMMAND, (UINT)(wNotifyCode), 0, 0, AfxSig_vv, AFX_PMSG_CAST(void (CWnd::*)(void), memberFxn) },
