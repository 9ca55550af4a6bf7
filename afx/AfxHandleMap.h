// The per-thread maps from a platform handle to the framework object that stands for it.
// A permanent entry belongs to an object that was attached to its handle; FromHandle
// makes a temporary object for any other handle. Temporary objects belong to the map:
// they are detached and deleted when the thread goes idle outside every window procedure
// (DeleteTemp), so callers must not keep their pointers.
#pragma once

#include "AfxDefs.h"

#include <map>

template <class CObj, class HANDLE_T, HANDLE_T CObj::*pHandle>
class CHandleMap
{
public:
    // The calling thread's map, made at its first use on the thread.
    static CHandleMap& ForThread()
    {
        thread_local CHandleMap map;
        return map;
    }

    // Ties pObject to h; FALSE when h is NULL or pObject has a handle already.
    BOOL Attach(CObj* pObject, HANDLE_T h)
    {
        if (h == NULL || pObject->*pHandle != NULL)
            return FALSE;
        pObject->*pHandle = h;
        m_permanent[h] = pObject;
        return TRUE;
    }

    // Unties pObject from its handle and returns the handle.
    HANDLE_T Detach(CObj* pObject)
    {
        HANDLE_T h = pObject->*pHandle;
        auto it = m_permanent.find(h);
        if (it != m_permanent.end() && it->second == pObject)
        {
            if (m_bAbandoned)
                it->second = NULL;
            else
                m_permanent.erase(it);
        }
        pObject->*pHandle = NULL;
        return h;
    }

    CObj* LookupPermanent(HANDLE_T h) const
    {
        auto it = m_permanent.find(h);
        return it != m_permanent.end() ? it->second : NULL;
    }

    CObj* FromHandle(HANDLE_T h)
    {
        if (h == NULL)
            return NULL;
        if (CObj* pObject = LookupPermanent(h))
            return pObject;
        CObj*& pTemp = m_temporary[h];
        if (pTemp == NULL)
        {
            pTemp = new CObj;
            pTemp->*pHandle = h;
        }
        return pTemp;
    }

    void DeleteTemp()
    {
        if (m_bAbandoned)
            return;
        for (auto& entry : m_temporary)
        {
            entry.second->*pHandle = NULL;   // the handle is not the temporary's to release
            delete entry.second;
        }
        m_temporary.clear();
    }

    // For the crash path: every permanent object loses its handle (nothing else of it is
    // touched) and the map its objects. From then on the map erases and deletes nothing,
    // since the heap may be what the fault broke; the process's end releases what it
    // holds. Allocates and frees nothing.
    void Abandon()
    {
        m_bAbandoned = true;
        for (auto& entry : m_permanent)
        {
            if (entry.second != NULL)
                entry.second->*pHandle = NULL;
            entry.second = NULL;
        }
    }
    bool IsAbandoned() const { return m_bAbandoned; }

    ~CHandleMap() { DeleteTemp(); }

private:
    std::map<HANDLE_T, CObj*> m_permanent;   // NULL values only after Abandon
    std::map<HANDLE_T, CObj*> m_temporary;   // objects owned by the map
    bool m_bAbandoned = false;
};
