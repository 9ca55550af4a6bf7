#include "AboutDlg.h"

#include "Author.h"

CAboutDlg::CAboutDlg()
    : CDialog(CAboutDlg::IDD)
{
}

CAboutDlg::~CAboutDlg()
{
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_EMAIL_LINK, m_EmailLink);
}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // The link took its window text as URL when it was attached; give it the real one.
    m_EmailLink.SetLinkURL(CString("mailto:" TOLVANETEST_AUTHOR_EMAIL));
    CenterWindow(NULL);
    return TRUE;
}
