/*
 * Drives the reporter's window from the test's process: finds it, reads and sets its controls by
 * id, clicks them and closes it. StartWithCommandLine launches a program and waits for its window,
 * while AttachByReportPath takes on a window that is already there or soon appears. Both fill the
 * window, process id and process handle that the other methods use, so one of them has to succeed
 * first. The destructor ends a process that is still running and closes the handle.
 */
#include "ReporterWindow.h"

#include <vector>

#include "ChildProcess.h"
#include "CrashStore.h"
#include "TestFiles.h"
#include "TolvaneIds.h"

namespace {

// Carries the criteria into the EnumWindows callback and the match back out. A null class or title
// part matches every window.
struct WindowSearch {
    DWORD dwProcessId;  // 0: any process
    const char* pszClass;
    const char* pszTitlePart;
    HWND hwndFound;
};

// Returning TRUE moves on to the next window and FALSE ends the enumeration, so the first visible
// window that meets all criteria is the one reported.
BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lParam)
{
    WindowSearch* pSearch = reinterpret_cast<WindowSearch*>(lParam);
    DWORD dwProcessId = 0;
    GetWindowThreadProcessId(hwnd, &dwProcessId);
    if (pSearch->dwProcessId != 0 && dwProcessId != pSearch->dwProcessId)
        return TRUE;
    if (!IsWindowVisible(hwnd))
        return TRUE;
    char szClass[256] = {};
    GetClassNameA(hwnd, szClass, sizeof(szClass));
    if (pSearch->pszClass && lstrcmpiA(szClass, pSearch->pszClass) != 0)
        return TRUE;
    char szTitle[512] = {};
    GetWindowTextA(hwnd, szTitle, sizeof(szTitle));
    if (pSearch->pszTitlePart && !strstr(szTitle, pSearch->pszTitlePart))
        return TRUE;
    pSearch->hwndFound = hwnd;
    return FALSE;
}

// The report path itself, or its copy in the store beside it ("...\Crash\Reports\<crash>\ErrorLog.txt").
bool ShowsCrashOf(const std::string& shown, const std::string& reportPath)
{
    if (shown == reportPath)
        return true;
    size_t nSlash = reportPath.rfind('\\');
    if (nSlash == std::string::npos)
        return false;
    std::string store = reportPath.substr(0, nSlash) + "\\" + kStoreFolderName + "\\";
    // Keeps its leading backslash, so that only a whole file name matches: "\ErrorLog.txt" does
    // not fit a path ending in "OldErrorLog.txt".
    std::string name = reportPath.substr(nSlash);
    // The length has to exceed both parts together, which leaves at least one character for the
    // crash's folder between them and keeps the two comparisons from overlapping.
    return shown.compare(0, store.size(), store) == 0 && shown.size() > store.size() + name.size()
           && shown.compare(shown.size() - name.size(), name.size(), name) == 0;
}

}  // namespace

HWND WaitForTopLevelWindow(DWORD dwProcessId, const char* pszClass, const char* pszTitlePart,
                           DWORD timeoutMs)
{
    // Looks before it sleeps, so a timeout of 0 still gives one look.
    for (DWORD waited = 0;; waited += 50) {
        WindowSearch search = {dwProcessId, pszClass, pszTitlePart, NULL};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.hwndFound || waited >= timeoutMs)
            return search.hwndFound;
        Sleep(50);
    }
}

ReporterWindow::~ReporterWindow()
{
    if (!m_hProcess)
        return;
    // A test that failed half-way must not leave a window behind for the next one.
    if (WaitForSingleObject(m_hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_hProcess, 0xDEAD);
        WaitForSingleObject(m_hProcess, 5000);
    }
    CloseHandle(m_hProcess);
}

bool ReporterWindow::Start(const std::string& arguments, const std::string& tempFolder)
{
    std::string program = testsupport::ProgramPath("Tolvane.exe");
    // The arguments follow the closing quote directly, so the caller has to begin them with a
    // space.
    return StartWithCommandLine(program, "\"" + program + "\"" + arguments, tempFolder);
}

bool ReporterWindow::StartWithCommandLine(const std::string& program, const std::string& commandLine,
                                          const std::string& tempFolder)
{
    // CreateProcessA takes a writable command line, hence the copy with its own terminator.
    std::vector<char> command(commandLine.begin(), commandLine.end());
    command.push_back('\0');
    std::string environment = testsupport::EnvironmentWithTempFolder(tempFolder);

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), command.data(), NULL, NULL, FALSE, 0,
                        const_cast<char*>(environment.data()), NULL, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    // Stored before the wait for the window: if none appears and this returns false, the
    // destructor still has the process to end.
    m_hProcess = process.hProcess;
    m_dwProcessId = process.dwProcessId;
    m_hwnd = WaitForTopLevelWindow(m_dwProcessId, TOLVANE_WINDOW_CLASS, NULL, 30000);
    return m_hwnd != NULL;
}

bool ReporterWindow::AttachByReportPath(const std::string& reportPath, DWORD timeoutMs)
{
    // Counts only the sleeps. Each Text call may take up to 20 seconds itself, so the whole can
    // last longer than timeoutMs.
    for (DWORD waited = 0; waited <= timeoutMs; waited += 50) {
        for (HWND hwnd = FindWindowExA(NULL, NULL, TOLVANE_WINDOW_CLASS, NULL); hwnd;
             hwnd = FindWindowExA(NULL, hwnd, TOLVANE_WINDOW_CLASS, NULL)) {
            // Text reads through m_hwnd, so each candidate has to be set there before it can be
            // checked.
            m_hwnd = hwnd;
            if (!ShowsCrashOf(Text(IDC_REPORT_PATH), reportPath))
                continue;
            GetWindowThreadProcessId(hwnd, &m_dwProcessId);
            // The rights match the later uses: waiting, reading the exit code, and ending the
            // process in the destructor.
            m_hProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE,
                                     m_dwProcessId);
            return m_hProcess != NULL;
        }
        // No candidate fitted, so the last one tried must not stay behind as if it were attached.
        m_hwnd = NULL;
        Sleep(50);
    }
    return false;
}

std::string ReporterWindow::Text(int nControlId) const
{
    // WM_GETTEXT is carried across processes; GetWindowText of a foreign window is not.
    HWND hwndControl = GetDlgItem(m_hwnd, nControlId);
    // Holds up to 8191 characters and the terminator; a longer text comes back cut.
    std::vector<char> text(8192);
    // Bounded: a reporter that stops answering fails the test instead of holding it.
    DWORD_PTR nLength = 0;
    if (!SendMessageTimeoutA(hwndControl, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 20000, &nLength))
        return "(the reporter did not answer)";
    return std::string(text.data(), nLength > 0 ? size_t(nLength) : 0);
}

bool ReporterWindow::IsEnabled(int nControlId) const
{
    return IsWindowEnabled(GetDlgItem(m_hwnd, nControlId)) != FALSE;
}

void ReporterWindow::SetText(int nControlId, const std::string& text) const
{
    // WM_SETTEXT is carried across processes, and an edit control then sends EN_CHANGE.
    SendMessageA(GetDlgItem(m_hwnd, nControlId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void ReporterWindow::Click(int nControlId) const
{
    DWORD_PTR nResult = 0;
    // Returns once the click has been handled, or gives up after 20 seconds. The caller is not
    // told which, so a test has to check the click's effect.
    SendMessageTimeoutA(GetDlgItem(m_hwnd, nControlId), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 20000, &nResult);
}

bool ReporterWindow::Close(DWORD* pExitCode)
{
    // Posted and not sent, so that the call does not wait inside the window's handler; the bounded
    // wait for the process follows.
    PostMessageA(m_hwnd, WM_CLOSE, 0, 0);
    return WaitForExit(20000, pExitCode);
}

bool ReporterWindow::WaitForExit(DWORD timeoutMs, DWORD* pExitCode)
{
    // On a timeout the exit code is left untouched.
    if (WaitForSingleObject(m_hProcess, timeoutMs) != WAIT_OBJECT_0)
        return false;
    GetExitCodeProcess(m_hProcess, pExitCode);
    return true;
}

bool CloseWindowAndWaitForItsProcess(HWND hwnd, DWORD timeoutMs)
{
    DWORD dwProcessId = 0;
    GetWindowThreadProcessId(hwnd, &dwProcessId);
    // Opened before the window is told to close, since afterwards the process could be gone and
    // its id no longer usable.
    HANDLE hProcess = OpenProcess(SYNCHRONIZE, FALSE, dwProcessId);
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    bool bEnded = hProcess && WaitForSingleObject(hProcess, timeoutMs) == WAIT_OBJECT_0;
    if (hProcess)
        CloseHandle(hProcess);
    return bEnded;
}
