/*
 * Binds dialog items to control objects; an already bound control is skipped, so the exchange can
 * run repeatedly.
 */
#include "AfxDataExchange.h"

#include "AfxWnd.h"

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{
}

void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (rControl.m_hWnd != NULL)
        return;
    rControl.SubclassWindow(::GetDlgItem(pDX->m_pDlgWnd->GetSafeHwnd(), nIDC));
}
