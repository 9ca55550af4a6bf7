// The reporter's window: a modal dialog of the window class TOLVANE_WINDOW_CLASS that
// shows a gathered crash summary, from the template IDD_REPORTER, or IDD_REPORTER_SENDING
// when Tolvane.ini names a collector.
#pragma once

#include <windows.h>

#include "CrashSummary.h"

// Registers the window class and runs the dialog until it is closed. The summary must
// outlive the call. Returns FALSE when the window could not be made.
BOOL RunReporterDialog(HINSTANCE hInstance, const CrashSummary* pSummary);
