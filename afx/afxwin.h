// The framework subset: application, windows, message maps, dialogs, GDI wrappers and
// strings, as framework code includes them.
#pragma once

#include "AfxDefs.h"
#include "AfxObject.h"
#include "AfxString.h"
#include "AfxGeometry.h"
#include "AfxMessageMap.h"
#include "AfxCmdTarget.h"
#include "AfxModuleState.h"
#include "AfxWinThread.h"
#include "AfxWinApp.h"
#include "AfxGdi.h"
#include "AfxDC.h"
#include "AfxMenu.h"
#include "AfxWnd.h"
#include "AfxWndMessages.h"
#include "AfxDataExchange.h"
#include "AfxDialog.h"
#include "AfxStatic.h"
#include "AfxWinMain.h"
