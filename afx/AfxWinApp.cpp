/*
 * Keeps the application object's identity and its registry profile. Constructing the object makes
 * it the module's current application, which AfxWinInit then looks up to pass on the start
 * arguments. SetRegistryKey must come before WriteProfileString, which otherwise returns FALSE.
 * The name strings are heap copies that the destructor frees.
 */
#include "AfxWinApp.h"

#include "AfxString.h"

#include <stdlib.h>
#include <string.h>

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

// A heap copy of the executable's file name without its extension ("my.tool" for
// "C:\dir\my.tool.exe").
static LPTSTR CopyExecutableTitle()
{
    char szPath[MAX_PATH + 1] = "";
    // On a truncated path older systems leave the buffer unterminated; the extra zero holds.
    ::GetModuleFileNameA(NULL, szPath, MAX_PATH);
    char* pszTitle = strrchr(szPath, '\\');
    pszTitle = pszTitle != NULL ? pszTitle + 1 : szPath;
    // Searched only behind the last backslash, so a dot in a directory name is left alone.
    char* pszDot = strrchr(pszTitle, '.');
    if (pszDot != NULL)
        *pszDot = '\0';
    return _strdup(pszTitle);
}

CWinApp::CWinApp(LPCTSTR lpszAppName)
    : m_hInstance(NULL),
      m_lpCmdLine(NULL),
      m_nCmdShow(SW_SHOWNORMAL),
      m_pszAppName(lpszAppName != NULL ? _strdup(lpszAppName) : CopyExecutableTitle()),
      m_pszRegistryKey(NULL),
      m_pszProfileName(NULL)
{
    AfxGetModuleState()->m_pCurrentWinApp = this;
}

CWinApp::~CWinApp()
{
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    // A later application object may have taken the place; its registration must stay.
    if (pState->m_pCurrentWinApp == this)
        pState->m_pCurrentWinApp = NULL;
    free((void*)m_pszAppName);
    free((void*)m_pszRegistryKey);
    free((void*)m_pszProfileName);
}

BOOL CWinApp::InitApplication()
{
    return TRUE;
}

// The base class answers FALSE, which would end the program before its loop.
BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    // The quit message is requested before the loop starts, so the pump finds it and the exit code
    // is 0.
    if (m_pMainWnd == NULL)
        ::PostQuitMessage(0);
    return CWinThread::Run();
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return LoadIcon(MAKEINTRESOURCE(nIDResource));
}

HICON CWinApp::LoadIcon(LPCTSTR lpszResourceName) const
{
    return ::LoadIconA(AfxFindResourceHandle(lpszResourceName, RT_GROUP_ICON), lpszResourceName);
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey)
{
    if (lpszRegistryKey == NULL || m_pszAppName == NULL)
        return;
    free((void*)m_pszRegistryKey);
    m_pszRegistryKey = _strdup(lpszRegistryKey);
    free((void*)m_pszProfileName);
    m_pszProfileName = _strdup(m_pszAppName);
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue)
{
    if (m_pszRegistryKey == NULL || lpszSection == NULL || lpszEntry == NULL || lpszValue == NULL)
        return FALSE;
    // For the key "Vendor", the application "my.tool" and the section "View" this is
    // Software\Vendor\my.tool\View.
    CString strSection = CString("Software\\") + m_pszRegistryKey + "\\" + m_pszProfileName + "\\" + lpszSection;
    HKEY hSectionKey = NULL;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, strSection, 0, NULL, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, NULL, &hSectionKey, NULL) != ERROR_SUCCESS)
        return FALSE;
    // The size of a REG_SZ value counts the terminator: "abc" is stored as 4 bytes.
    LONG lResult = ::RegSetValueExA(hSectionKey, lpszEntry, 0, REG_SZ, (const BYTE*)lpszValue,
                                    (DWORD)strlen(lpszValue) + 1);
    ::RegCloseKey(hSectionKey);
    return lResult == ERROR_SUCCESS;
}

void CWinApp::OnHelp()
{
}
