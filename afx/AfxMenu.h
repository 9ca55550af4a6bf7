// CMenu: a menu handle. The object owns a menu only when it was attached to one; the
// temporaries from FromHandle (a window's system menu) own nothing.
#pragma once

#include "AfxObject.h"

class CMenu : public CObject
{
public:
    CMenu();
    ~CMenu() override;   // destroys an attached menu

    // Attributes
    HMENU m_hMenu;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const;
    static CMenu* FromHandle(HMENU hMenu);
    static void DeleteTempMap();

    BOOL Attach(HMENU hMenu);
    HMENU Detach();

    // Operations
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = NULL);
};
