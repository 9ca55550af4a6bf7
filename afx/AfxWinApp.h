// CWinApp: the program's one application object, found by the application main through
// AfxGetModuleState()->m_pCurrentWinApp.
#pragma once

#include "AfxModuleState.h"
#include "AfxWinThread.h"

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
    LPCTSTR m_pszProfileName;    // owned (heap copy): "<app name>.INI", the app name once a registry key is set

    // Overridables
    // Set-up done once per program, before InitInstance. TRUE to go on.
    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    // An application without a main window has nothing to wait for: its loop ends at once.
    int Run() override;
};
