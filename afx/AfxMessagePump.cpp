#include "AfxMessagePump.h"

#include "AfxWnd.h"

BOOL AFXAPI AfxPumpMessage(MSG* pMsg, HWND hWndStop)
{
    if (!::PeekMessageA(pMsg, NULL, 0, 0, PM_NOREMOVE))
        AfxDeleteTempObjectsAtIdle();
    // GetMessage answers 0 for WM_QUIT and -1 only for a bad window filter, which a loop
    // over all windows never has.
    if (::GetMessageA(pMsg, NULL, 0, 0) <= 0)
        return FALSE;
    if (!CWnd::WalkPreTranslateTree(hWndStop, pMsg))
    {
        ::TranslateMessage(pMsg);
        ::DispatchMessageA(pMsg);
    }
    return TRUE;
}
