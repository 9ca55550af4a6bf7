#include "AfxModuleState.h"

// Plain data with constant initialisation: the application object's constructor, which
// runs during static initialisation, may reach it before any other constructor has run.
static AFX_MODULE_STATE g_moduleState = { NULL, NULL, NULL };

AFX_MODULE_STATE* AFXAPI AfxGetModuleState()
{
    return &g_moduleState;
}

CWinApp* AFXAPI AfxGetApp()
{
    return g_moduleState.m_pCurrentWinApp;
}

// Before AfxInitialize or AfxWinInit has run, both are the executable.
HINSTANCE AFXAPI AfxGetInstanceHandle()
{
    HINSTANCE hInstance = g_moduleState.m_hCurrentInstanceHandle;
    return hInstance != NULL ? hInstance : ::GetModuleHandleA(NULL);
}

HINSTANCE AFXAPI AfxGetResourceHandle()
{
    HINSTANCE hResource = g_moduleState.m_hCurrentResourceHandle;
    return hResource != NULL ? hResource : ::GetModuleHandleA(NULL);
}

HINSTANCE AFXAPI AfxFindResourceHandle(LPCTSTR lpszName, LPCTSTR lpszType)
{
    return AfxGetResourceHandle();
}

BOOL AFXAPI AfxInitialize(BOOL bDLL, DWORD dwVersion)
{
    // Resources are found in the executable even before AfxWinInit has run.
    HINSTANCE hModule = ::GetModuleHandleA(NULL);
    g_moduleState.m_hCurrentInstanceHandle = hModule;
    g_moduleState.m_hCurrentResourceHandle = hModule;
    return TRUE;
}
