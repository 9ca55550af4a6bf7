/*
 * Ties menu handles to objects through the calling thread's handle map, and destroys an attached
 * menu along with its object.
 */
#include "AfxMenu.h"

#include "AfxHandleMap.h"

typedef CHandleMap<CMenu, HMENU, &CMenu::m_hMenu> CMenuMap;

static CMenuMap& MenuMap()
{
    return CMenuMap::ForThread();
}

CMenu::CMenu()
    : m_hMenu(NULL)
{
}

CMenu::~CMenu()
{
    // The map clears the handle of a temporary before deleting it, so a menu borrowed through
    // FromHandle survives.
    if (m_hMenu != NULL)
        ::DestroyMenu(Detach());
}

HMENU CMenu::GetSafeHmenu() const
{
    return this == NULL ? NULL : m_hMenu;
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    return MenuMap().FromHandle(hMenu);
}

void CMenu::DeleteTempMap()
{
    MenuMap().DeleteTemp();
}

BOOL CMenu::Attach(HMENU hMenu)
{
    return MenuMap().Attach(this, hMenu);
}

HMENU CMenu::Detach()
{
    return MenuMap().Detach(this);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}
