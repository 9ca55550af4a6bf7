// Dialog data exchange: binding the controls of a dialog template to control objects.
#pragma once

#include "AfxDefs.h"

class CWnd;

class CDataExchange
{
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;   // TRUE: controls to members; FALSE: members to controls
    CWnd* m_pDlgWnd;           // the dialog, not owned
};

// Subclasses the dialog item nIDC into rControl (PreSubclassWindow runs) unless rControl
// already has a window. A missing item leaves rControl without a window.
void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
