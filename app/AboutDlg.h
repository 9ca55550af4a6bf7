// The About box: icon, name and version, notice and licence, and a mail link.
#pragma once

#include "afxwin.h"
#include "Sarnel.h"
#include "resource.h"

class CAboutDlg : public CDialog
{
public:
    CAboutDlg();
    virtual ~CAboutDlg();

    enum { IDD = IDD_ABOUTBOX };

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual BOOL OnInitDialog();
    DECLARE_MESSAGE_MAP()

private:
    CSarnel m_EmailLink;
};
