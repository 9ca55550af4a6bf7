#include "AfxWinApp.h"

#include "AfxString.h"

#include <stdlib.h>
#include <string.h>

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

// A heap copy of the executable's file name without its extension ("my.tool" for
// "C:\dir\my.tool.exe"), followed by lpszSuffix.
static LPTSTR CopyExecutableTitle(LPCTSTR lpszSuffix)
{
    char szPath[MAX_PATH + 1] = "";
    // On a truncated path older systems leave the buffer unterminated; the extra zero holds.
    ::GetModuleFileNameA(NULL, szPath, MAX_PATH);
    char* pszTitle = strrchr(szPath, '\\');
    pszTitle = pszTitle != NULL ? pszTitle + 1 : szPath;
    char* pszDot = strrchr(pszTitle, '.');
    if (pszDot != NULL)
        *pszDot = '\0';

    size_t nTitle = strlen(pszTitle);
    size_t nSuffix = strlen(lpszSuffix);
    LPTSTR pszCopy = (LPTSTR)malloc(nTitle + nSuffix + 1);
    if (pszCopy != NULL)
    {
        memcpy(pszCopy, pszTitle, nTitle);
        memcpy(pszCopy + nTitle, lpszSuffix, nSuffix + 1);
    }
    return pszCopy;
}

CWinApp::CWinApp(LPCTSTR lpszAppName)
    : m_hInstance(NULL),
      m_lpCmdLine(NULL),
      m_nCmdShow(SW_SHOWNORMAL),
      m_pszAppName(lpszAppName != NULL ? _strdup(lpszAppName) : CopyExecutableTitle("")),
      m_pszRegistryKey(NULL),
      m_pszProfileName(NULL)
{
    if (m_pszAppName != NULL)
    {
        size_t nName = strlen(m_pszAppName);
        LPTSTR pszProfile = (LPTSTR)malloc(nName + sizeof(".INI"));
        if (pszProfile != NULL)
        {
            memcpy(pszProfile, m_pszAppName, nName);
            memcpy(pszProfile + nName, ".INI", sizeof(".INI"));
        }
        m_pszProfileName = pszProfile;
    }
    AfxGetModuleState()->m_pCurrentWinApp = this;
}

CWinApp::~CWinApp()
{
    AFX_MODULE_STATE* pState = AfxGetModuleState();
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

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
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
    if (lpszSection == NULL || m_pszProfileName == NULL)
        return FALSE;
    if (m_pszRegistryKey == NULL)
        return ::WritePrivateProfileStringA(lpszSection, lpszEntry, lpszValue, m_pszProfileName);

    CString strApp = CString("Software\\") + m_pszRegistryKey + "\\" + m_pszProfileName;
    if (lpszEntry == NULL)
    {
        HKEY hAppKey = NULL;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, strApp, 0, KEY_WRITE, &hAppKey) != ERROR_SUCCESS)
            return FALSE;
        LONG lResult = ::RegDeleteKeyA(hAppKey, lpszSection);
        ::RegCloseKey(hAppKey);
        return lResult == ERROR_SUCCESS;
    }

    HKEY hSectionKey = NULL;
    CString strSection = strApp + "\\" + lpszSection;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, strSection, 0, NULL, REG_OPTION_NON_VOLATILE,
                          KEY_WRITE, NULL, &hSectionKey, NULL) != ERROR_SUCCESS)
        return FALSE;
    LONG lResult;
    if (lpszValue == NULL)
        lResult = ::RegDeleteValueA(hSectionKey, lpszEntry);
    else
        lResult = ::RegSetValueExA(hSectionKey, lpszEntry, 0, REG_SZ, (const BYTE*)lpszValue,
                                   (DWORD)strlen(lpszValue) + 1);
    ::RegCloseKey(hSectionKey);
    return lResult == ERROR_SUCCESS;
}

void CWinApp::OnHelp()
{
}
