// The guarded application entry: WinMain hands its arguments to the program's own
// AfxWinMain, which installs the crash handlers and runs the application lifecycle inside
// a termination guard and an exception guard whose filter writes the crash report. Link
// the crash_main library to get both; the framework's afxwin.h declares AfxWinMain.
#pragma once

#include "afxwin.h"

// The location text of the report's handler line.
#define CRASH_HANDLER_LOCATION "ExceptionAttacher - AfxWinMain"
