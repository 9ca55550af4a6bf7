/*
 * Finds the handler of a command by walking the message maps from the most derived class to the
 * root, then calls it through the signature that its entry names. The virtual GetMessageMap picks
 * the starting table.
 */
#include "AfxCmdTarget.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = { { 0, 0, 0, 0, AfxSig_end, (AFX_PMSG)0 } };
    static const AFX_MSGMAP messageMap = { NULL, &entries[0] };
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const
{
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap != NULL;
         pMap = pMap->pfnGetBaseMap != NULL ? pMap->pfnGetBaseMap() : NULL)
    {
        // The table ends at the entry whose nSig is AfxSig_end. A range entry for 100 to 109
        // matches id 105, and OnCmdMsg then passes 105 to its handler.
        for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->nSig != AfxSig_end; ++pEntry)
        {
            if (pEntry->nMessage == nMessage && pEntry->nCode == nCode &&
                nID >= pEntry->nID && nID <= pEntry->nLastID)
                return pEntry;
        }
    }
    return NULL;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode)
{
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(WM_COMMAND, (UINT)nCode, nID);
    if (pEntry == NULL)
        return FALSE;
    switch (pEntry->nSig)
    {
    case AfxSig_vv:
        (this->*pEntry->pfn)();
        return TRUE;
    case AfxSig_vw:
        (this->*AfxFromPmsg<void (CCmdTarget::*)(UINT)>(pEntry->pfn))(nID);
        return TRUE;
    default:
        return FALSE;
    }
}
