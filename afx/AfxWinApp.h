// CWinApp: the program's one application object, found by the application main through
// AfxGetModuleState()->m_pCurrentWinApp.
#pragma once

#include "AfxModuleState.h"
#include "AfxWinThread.h"

// The command id of Help.
#define ID_HELP 0xE146

class CWinApp : public CWinThread
{
public:
    // Makes this object the module's current application. With no name, the name is the
    // executable's file name without its extension.
    explicit CWinApp(LPCTSTR lpszAppName = NULL);
    ~CWinApp() override;

    // Attributes
    HINSTANCE m_hInstance;       // from AfxWinInit, not owned
    LPTSTR m_lpCmdLine;          // from AfxWinInit, not owned
    int m_nCmdShow;              // from AfxWinInit
    LPCTSTR m_pszAppName;        // owned (heap copy)
    LPCTSTR m_pszRegistryKey;    // owned (heap copy); NULL until SetRegistryKey
    LPCTSTR m_pszProfileName;    // owned (heap copy); the app name once a registry key is set, NULL before

    // Operations
    // The icon resource nIDResource of the resource module; shared, not to be destroyed.
    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadIcon(LPCTSTR lpszResourceName) const;
    // From now on the profile lives in the registry, under HKEY_CURRENT_USER in
    // Software\<lpszRegistryKey>\<application name>\<section>.
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    // Writes the string value lpszEntry of the section's key; FALSE without a registry key
    // (there is no profile file) and for a NULL section, entry or value.
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);

    // Handlers
    // ID_HELP, which F1 in a top-level window sends to the main window and its dialog
    // passes on to here: shows the program's help. There is no help file, and without
    // one nothing is shown.
    afx_msg void OnHelp();

    // Overridables
    // Set-up done once per program, before InitInstance. TRUE to go on.
    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    // An application without a main window has nothing to wait for: its loop ends at once.
    int Run() override;

    DECLARE_MESSAGE_MAP()
};
