#include "AfxWinThread.h"

#include "AfxMessagePump.h"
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
    // Each message goes to the window chain from its target up to the main window.
    while (AfxPumpMessage(&m_msgCur, m_pMainWnd->GetSafeHwnd()))
    {
    }
    return ExitInstance();
}

int CWinThread::ExitInstance()
{
    return (int)m_msgCur.wParam;
}
