// CStatic: a static control, attached to a template's static by DDX_Control.
#pragma once

#include "AfxWnd.h"

class CStatic : public CWnd
{
};
