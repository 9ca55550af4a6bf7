// The application class: records the start in the profile and runs the main dialog.
#pragma once

#include "afxwin.h"

class CTolvaneTestApp : public CWinApp
{
public:
    CTolvaneTestApp();

// Overrides
public:
    // Runs the main dialog modally; always FALSE, so the program ends when it closes.
    virtual BOOL InitInstance();

    DECLARE_MESSAGE_MAP()
};

extern CTolvaneTestApp theApp;
