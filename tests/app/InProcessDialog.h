// The program's main dialog run modally in the test's own process, where its menus, icons
// and painting can be seen: a thread timer calls the test's step from inside the modal
// loop (and the loops of the dialogs it opens) until the step is done.
#pragma once

#include <functional>

#include "TolvaneTestDlg.h"

namespace apptest {

// Makes the main dialog as the program does (its application object first, the dialog
// its m_pMainWnd) and runs it. step() runs every 50 ms inside the loop until it returns
// true; the dialog then ends. False when the step was not done within the time.
bool RunMainDialog(const std::function<bool(CTolvaneTestDlg&)>& step, DWORD timeoutMs = 20000);

}  // namespace apptest
