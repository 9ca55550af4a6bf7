// The per-thread window state of the framework: which object stands for which window, the
// procedure each subclassed window had before, and the message AfxWndProc handles now.
// For the framework's own files; programs reach it through CWnd.
#pragma once

#include "AfxHandleMap.h"
#include "AfxWnd.h"

#include <map>

struct AfxWindowState
{
    CHandleMap<CWnd, HWND, &CWnd::m_hWnd> windows;
    // Kept apart from the objects, so that a window can be given its procedure back
    // without reading anything from its object (AfxDetachWindowObjects). An entry stays
    // while AfxWndProc is in the window's chain, also after its object has left (and,
    // after AfxDetachWindowObjects, for good).
    std::map<HWND, WNDPROC> superProcs;
    MSG current = {};        // the message AfxWndProc handles now, for Default()
    int nTempMapLocks = 0;   // framework calls running that may hold temporary objects
};

// The calling thread's state; NULL for a thread that never used a window object. Reads
// only: it neither allocates nor touches a thread_local, so the crash path may call it.
AfxWindowState* AfxExistingWindowState();
// The calling thread's state, made at its first use; kept until the process ends.
AfxWindowState& AfxGetWindowState();
// The procedure that hWnd had before AfxWndProc took it over; NULL when none is known.
WNDPROC AfxFindSuperProc(HWND hWnd);
