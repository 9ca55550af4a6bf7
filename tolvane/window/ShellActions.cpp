#include "ShellActions.h"

#include <shellapi.h>

#include "PathText.h"

namespace {

BOOL ShellOpen(HWND hwndOwner, LPCSTR pszVerb, LPCSTR pszFile)
{
    // Results above 32 mean success; the value is an HINSTANCE only by history.
    INT_PTR nResult = reinterpret_cast<INT_PTR>(
        ShellExecuteA(hwndOwner, pszVerb, pszFile, NULL, NULL, SW_SHOWNORMAL));
    return nResult > 32;
}

// Notepad by its full path in the system folder, with the path quoted: a bare
// "notepad.exe" would be searched for beside the reporter first.
BOOL StartNotepad(LPCSTR pszReportPath)
{
    char szNotepad[MAX_PATH];
    UINT nLength = GetSystemDirectoryA(szNotepad, MAX_PATH);
    if (nLength == 0 || nLength >= MAX_PATH || !AppendText(szNotepad, MAX_PATH, "\\notepad.exe"))
        return FALSE;

    char szCommand[2 * MAX_PATH + 8] = "\"";
    const int nCommand = sizeof(szCommand);
    if (!AppendText(szCommand, nCommand, szNotepad) || !AppendText(szCommand, nCommand, "\" \"")
        || !AppendText(szCommand, nCommand, pszReportPath) || !AppendText(szCommand, nCommand, "\""))
        return FALSE;

    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof(process));
    if (!CreateProcessA(szNotepad, szCommand, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return FALSE;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return TRUE;
}

}  // namespace

BOOL OpenReportInViewer(HWND hwndOwner, LPCSTR pszReportPath)
{
    return ShellOpen(hwndOwner, "open", pszReportPath) || StartNotepad(pszReportPath);
}

BOOL OpenFolderInShell(HWND hwndOwner, LPCSTR pszFolder)
{
    return ShellOpen(hwndOwner, "open", pszFolder) || ShellOpen(hwndOwner, "explore", pszFolder);
}
