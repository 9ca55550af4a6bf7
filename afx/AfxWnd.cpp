#include "AfxWnd.h"

CWnd::CWnd()
    : m_hWnd(NULL)
{
}

CWnd::~CWnd()
{
    if (m_hWnd != NULL)
        DestroyWindow();
}

HWND CWnd::GetSafeHwnd() const
{
    // Framework code calls this through pointers that may be NULL; the library is built
    // with -fno-delete-null-pointer-checks so that the test survives optimisation.
    return this == NULL ? NULL : m_hWnd;
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == NULL)
        return FALSE;
    BOOL bResult = ::DestroyWindow(m_hWnd);
    if (bResult)
        m_hWnd = NULL;
    return bResult;
}
