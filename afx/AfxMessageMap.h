// Message maps: the tables through which a command target finds the handler of a message
// or command, and the macros that declare and fill them. Window-message entries live in
// AfxWndMessages.h; the command entries, which any command target can use, are here.
#pragma once

#include "AfxDefs.h"

class CCmdTarget;

// Every handler is stored as this type and cast back to its real signature, named by
// the entry's signature code, when it is called. AFX_PMSG_CAST first checks the handler
// against the signature the entry expects (in the class that declares the message).
typedef void (CCmdTarget::*AFX_PMSG)(void);

// The two casts are the map's design, not mistakes: a stored handler is only ever called
// through the signature it was stored with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
template <class Pmf>
inline AFX_PMSG AfxToPmsg(Pmf pfn)
{
    return reinterpret_cast<AFX_PMSG>(pfn);
}
template <class Pmf>
inline Pmf AfxFromPmsg(AFX_PMSG pfn)
{
    return reinterpret_cast<Pmf>(pfn);
}
#pragma GCC diagnostic pop

#define AFX_PMSG_CAST(signature, pmf) AfxToPmsg(static_cast<signature>(pmf))

// How a handler is called: its parameters and what its result means.
enum AfxSig : UINT_PTR
{
    AfxSig_end = 0,      // end of a table
    AfxSig_vv,           // void (void)
    AfxSig_vw,           // void (UINT): the command id of a range entry
    AfxSig_bD,           // BOOL (CDC*)
    AfxSig_vwl,          // void (UINT, LPARAM)
    AfxSig_hv,           // HCURSOR (void)
    AfxSig_bWww,         // BOOL (CWnd*, UINT, UINT)
    AfxSig_vwp,          // void (UINT, CPoint)
    AfxSig_vt,           // void (UINT_PTR)
    AfxSig_hDw,          // HBRUSH (CDC*, UINT): reflected colour message
    AfxSig_bHELPINFO,    // BOOL (HELPINFO*)
};

struct AFX_MSGMAP_ENTRY
{
    UINT nMessage;   // window message, WM_COMMAND for commands and control notifications
    UINT nCode;      // notification code for commands, 0 for window messages
    UINT nID;        // first control or command id
    UINT nLastID;    // last id of a range; equal to nID otherwise
    UINT_PTR nSig;   // an AfxSig value
    AFX_PMSG pfn;
};

struct AFX_MSGMAP
{
    const AFX_MSGMAP* (*pfnGetBaseMap)();   // NULL for the root class
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Messages that a child control receives back from its parent; a reflect entry is keyed
// by the reflected message, so it never matches the plain one.
#define WM_REFLECT_BASE 0xBC00

// In a class declaration.
#define DECLARE_MESSAGE_MAP()                                      \
protected:                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                  \
    virtual const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const              \
    {                                                              \
        return GetThisMessageMap();                                \
    }                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                \
    {                                                              \
        using ThisClass [[maybe_unused]] = theClass;               \
        using TheBaseClass = baseClass;                            \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                          \
        { 0, 0, 0, 0, AfxSig_end, (AFX_PMSG)0 }                    \
        };                                                         \
        static const AFX_MSGMAP messageMap = {                     \
            &TheBaseClass::GetThisMessageMap, &_messageEntries[0]  \
        };                                                         \
        return &messageMap;                                        \
    }

// Entries that name their handler take it as a member pointer, as in
// ON_COMMAND(ID_HELP, &CWinApp::OnHelp).

// void memberFxn();
#define ON_COMMAND(id, memberFxn)                                  \
    { WM_COMMAND, 0, (UINT)(id), (UINT)(id), AfxSig_vv,            \
      AFX_PMSG_CAST(void (CCmdTarget::*)(void), memberFxn) },

// void memberFxn(UINT nID);
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                    \
    { WM_COMMAND, 0, (UINT)(id), (UINT)(idLast), AfxSig_vw,        \
      AFX_PMSG_CAST(void (CCmdTarget::*)(UINT), memberFxn) },
