// The message pump that the framework's two loops share: CWinThread::Run and the modal
// loop of CDialog.
#pragma once

#include "AfxDefs.h"

// One turn of a message loop. When the queue is empty, the thread's temporary objects are
// freed first; then the next message is taken into *pMsg, offered to PreTranslateMessage
// of the window chain from its target up to hWndStop (CWnd::WalkPreTranslateTree), and
// translated and dispatched unless one of them handled it. FALSE when the message is
// WM_QUIT, which stays in *pMsg undispatched, or when the queue could not be read.
BOOL AFXAPI AfxPumpMessage(MSG* pMsg, HWND hWndStop);
