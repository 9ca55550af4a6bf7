// CObject: the root of the framework's classes. Copying is disabled at the root, because
// most framework objects stand for a window or another handle that only one of them owns.
#pragma once

#include "AfxDefs.h"

class CObject
{
public:
    virtual ~CObject() = default;

protected:
    CObject() = default;

private:
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};
