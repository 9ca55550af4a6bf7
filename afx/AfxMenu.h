// CMenu: a menu handle. The object owns a menu only when it was attached to one; the
// temporaries from FromHandle (a window's system menu) own nothing.
#pragma once

#include "AfxObject.h"
#include "AfxString.h"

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
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int nPos) const;
    // The text of an item by command id (MF_BYCOMMAND) or position (MF_BYPOSITION).
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    UINT GetMenuState(UINT nID, UINT nFlags) const;
};
