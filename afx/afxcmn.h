// The framework's common-control wrappers (CToolTipCtrl), as framework code includes them.
#pragma once

#include "afxwin.h"
#include "AfxToolTipCtrl.h"
