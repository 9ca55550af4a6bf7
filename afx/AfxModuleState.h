// The module state: the one application object of the program and the module handles
// that resources are loaded from; and the set-up and tear-down of the framework.
#pragma once

#include "AfxDefs.h"

// The framework version this subset stands in for.
#define _MFC_VER 0x0900

class CWinApp;

struct AFX_MODULE_STATE
{
    CWinApp* m_pCurrentWinApp;            // set by the CWinApp constructor, cleared by its destructor
    HINSTANCE m_hCurrentInstanceHandle;   // the executable's module (not owned); NULL: the executable
    HINSTANCE m_hCurrentResourceHandle;   // where resources are looked for (not owned); NULL: the executable
};

AFX_MODULE_STATE* AFXAPI AfxGetModuleState();
CWinApp* AFXAPI AfxGetApp();
HINSTANCE AFXAPI AfxGetInstanceHandle();
HINSTANCE AFXAPI AfxGetResourceHandle();
// The module that holds the resource; the program has one, its resource module.
HINSTANCE AFXAPI AfxFindResourceHandle(LPCTSTR lpszName, LPCTSTR lpszType);

// Readies the module state before any application object is constructed. Always TRUE.
BOOL AFXAPI AfxInitialize(BOOL bDLL = FALSE, DWORD dwVersion = _MFC_VER);
// Hands the process's start arguments to the framework and the application object.
// Returns TRUE; the application lifecycle stops when it returns FALSE.
BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
// Releases what the framework holds for the thread at the end of the lifecycle.
void AFXAPI AfxWinTerm();
