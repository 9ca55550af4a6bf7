// The framework subset: application, windows, dialogs, GDI wrappers and strings, as
// framework code includes them.
#pragma once

#include "AfxDefs.h"
#include "AfxObject.h"
#include "AfxMessageMap.h"
#include "AfxCmdTarget.h"
#include "AfxModuleState.h"
#include "AfxWinThread.h"
#include "AfxWinApp.h"
#include "AfxWnd.h"
#include "AfxWinMain.h"
