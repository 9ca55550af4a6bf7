#include "TolvaneTestApp.h"

#include <string.h>
#include <time.h>

#include "Author.h"
#include "TolvaneTestDlg.h"

namespace {
// Readies the framework's module state for this module.
struct CAfxStartUp
{
    CAfxStartUp() { AfxInitialize(FALSE, _MFC_VER); }
};
}  // namespace

// Static initialisation in this order: the framework's state, the application object,
// then everything of default priority (the controls' registered message among it).
static CAfxStartUp s_afxStartUp __attribute__((init_priority(60000)));
CTolvaneTestApp theApp __attribute__((init_priority(60001)));

BEGIN_MESSAGE_MAP(CTolvaneTestApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CTolvaneTestApp::CTolvaneTestApp()
    : CWinApp(NULL)
{
}

BOOL CTolvaneTestApp::InitInstance()
{
    SetRegistryKey("Quennel");

    // _ctime64 answers in its own buffer, "Wed Mar 05 14:07:09 2008\n"; the newline goes.
    // It gives null for a time it cannot convert: then there is no text to use in place.
    __time64_t tNow = _time64(NULL);
    char* pszStartTime = _ctime64(&tNow);
    if (pszStartTime != NULL)
    {
        size_t nLength = strlen(pszStartTime);
        if (nLength > 0 && pszStartTime[nLength - 1] == '\n')
            pszStartTime[nLength - 1] = '\0';
    }
    WriteProfileString("Program", "StartTime", pszStartTime != NULL ? pszStartTime : "Unknown");
    WriteProfileString("Author", "Name", TOLVANETEST_AUTHOR_NAME);
    WriteProfileString("Author", "Email", TOLVANETEST_AUTHOR_EMAIL);

    CTolvaneTestDlg dlg(NULL);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
