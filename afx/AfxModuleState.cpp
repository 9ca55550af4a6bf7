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

HINSTANCE AFXAPI AfxGetInstanceHandle()
{
    return g_moduleState.m_hCurrentInstanceHandle;
}

HINSTANCE AFXAPI AfxGetResourceHandle()
{
    return g_moduleState.m_hCurrentResourceHandle;
}

BOOL AFXAPI AfxInitialize(BOOL bDLL, DWORD dwVersion)
{
    // Resources are found in the executable even before AfxWinInit has run.
    HINSTANCE hModule = ::GetModuleHandleA(NULL);
    g_moduleState.m_hCurrentInstanceHandle = hModule;
    g_moduleState.m_hCurrentResourceHandle = hModule;
    return TRUE;
}
