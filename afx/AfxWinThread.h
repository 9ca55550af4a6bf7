// CWinThread: a thread of the program with its main window and its message loop.
#pragma once

#include "AfxCmdTarget.h"

class CWnd;

class CWinThread : public CCmdTarget
{
public:
    CWinThread();

    // Attributes
    CWnd* m_pMainWnd;   // the thread's main window, not owned; may be NULL
    MSG m_msgCur;       // the message the loop handles now; after the loop, its WM_QUIT

    // Overridables
    // Set-up of the thread; FALSE ends it without a message loop.
    virtual BOOL InitInstance();
    // The message loop: runs until WM_QUIT and returns ExitInstance(). Temporary
    // framework objects are freed whenever the queue runs empty.
    virtual int Run();
    // Offers a message to PreTranslateMessage of its target window and each parent up to
    // the main window; TRUE when it was handled and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Clean-up at the end of the thread; returns the exit code, the WM_QUIT's wParam
    // (0 when no loop ran).
    virtual int ExitInstance();
};
