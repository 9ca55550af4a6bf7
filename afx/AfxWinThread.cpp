#include "AfxWinThread.h"

#include "AfxWnd.h"

CWinThread::CWinThread()
    : m_pMainWnd(NULL)
{
    ::ZeroMemory(&m_msgCur, sizeof(m_msgCur));
}

BOOL CWinThread::InitInstance()
{
    return FALSE;
}

int CWinThread::Run()
{
    // GetMessage answers 0 for WM_QUIT and -1 only for a bad window filter, which a
    // loop over all windows never has.
    for (;;)
    {
        if (!::PeekMessageA(&m_msgCur, NULL, 0, 0, PM_NOREMOVE))
            AfxDeleteTempObjectsAtIdle();
        if (::GetMessageA(&m_msgCur, NULL, 0, 0) <= 0)
            break;
        if (!PreTranslateMessage(&m_msgCur))
        {
            ::TranslateMessage(&m_msgCur);
            ::DispatchMessageA(&m_msgCur);
        }
    }
    return ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    // The window chain from the message's target up to the main window.
    return CWnd::WalkPreTranslateTree(m_pMainWnd->GetSafeHwnd(), pMsg);
}

int CWinThread::ExitInstance()
{
    return (int)m_msgCur.wParam;
}
