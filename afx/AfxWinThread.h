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
    // The message loop (AfxPumpMessage): runs until WM_QUIT and returns ExitInstance().
    // Each message is offered to PreTranslateMessage of its target window and each parent
    // up to the main window; temporary framework objects are freed whenever the queue
    // runs empty.
    virtual int Run();
    // Clean-up at the end of the thread; returns the exit code, the WM_QUIT's wParam
    // (0 when no loop ran).
    virtual int ExitInstance();
};
