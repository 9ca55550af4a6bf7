#include "AfxWinThread.h"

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
    while (::GetMessageA(&m_msgCur, NULL, 0, 0) > 0)
    {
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
    return FALSE;
}

int CWinThread::ExitInstance()
{
    return (int)m_msgCur.wParam;
}
