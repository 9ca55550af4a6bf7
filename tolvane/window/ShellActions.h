// What the reporter's buttons start: the system's viewer for the report and the
// shell's window on the crash folder. Neither waits for what it started.
#pragma once

#include <windows.h>

// Opens the report with the program registered for it, or with the system's Notepad
// when nothing is registered. FALSE when neither could be started.
BOOL OpenReportInViewer(HWND hwndOwner, LPCSTR pszReportPath);

// Opens the folder in the shell ("open", then "explore"). FALSE when both fail.
BOOL OpenFolderInShell(HWND hwndOwner, LPCSTR pszFolder);
