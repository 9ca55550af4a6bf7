// CWnd: the framework object that stands for one window.
#pragma once

#include "AfxCmdTarget.h"

class CWnd : public CCmdTarget
{
public:
    CWnd();
    // Destroys a window that is still attached.
    ~CWnd() override;

    // Attributes
    HWND m_hWnd;   // the window, owned while attached: the object destroys it

    // The window handle, NULL for a NULL object pointer.
    HWND GetSafeHwnd() const;

    // Overridables
    virtual BOOL DestroyWindow();
};
