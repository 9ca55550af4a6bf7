// The application main that WinMain calls. The program (its crash library) defines it;
// the framework only declares it.
#pragma once

#include "AfxDefs.h"

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
