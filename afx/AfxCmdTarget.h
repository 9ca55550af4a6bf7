// CCmdTarget: an object that has a message map and can handle commands through it.
#pragma once

#include "AfxMessageMap.h"
#include "AfxObject.h"

class CCmdTarget : public CObject
{
public:
    CCmdTarget() = default;

    // Overridables
    // Routes a command (nCode 0) or a control notification to the handler that this
    // object's map chain gives for it. TRUE when a handler was called.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);

protected:
    // The root of every map chain; DECLARE_MESSAGE_MAP overrides both in each class.
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

public:
    // The first entry for (message, code, id) in this object's map chain, most derived
    // class first; NULL when no class of the chain handles it.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
};
