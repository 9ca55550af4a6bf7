// The real Tolvane.exe in a process of its own, with its own TMP/TEMP folder, and its
// window as a test sees it: found by process and window class, read back by control id
// across the process boundary, closed with WM_CLOSE.
#pragma once

#include <windows.h>

#include <string>

class ReporterWindow {
public:
    ReporterWindow() = default;
    ~ReporterWindow();
    ReporterWindow(const ReporterWindow&) = delete;
    ReporterWindow& operator=(const ReporterWindow&) = delete;

    // Starts Tolvane.exe with the arguments (the text after its own quoted path) and
    // waits for its window. False when it did not start or showed no window in time.
    bool Start(const std::string& arguments, const std::string& tempFolder);

    // Starts the program at its full path with exactly this command line, as the crash
    // writer does (its reporter's path is not quoted).
    bool StartWithCommandLine(const std::string& program, const std::string& commandLine,
                              const std::string& tempFolder);

    // Takes on a reporter that another program started: the one whose window shows
    // this report path, or its copy in Tolvane's store beside it. False when none appears
    // in time.
    bool AttachByReportPath(const std::string& reportPath, DWORD timeoutMs);

    HWND Window() const { return m_hwnd; }
    std::string Text(int nControlId) const;
    bool IsEnabled(int nControlId) const;

    // Puts the text into an edit control, as typing it would (the control tells the window).
    void SetText(int nControlId, const std::string& text) const;

    // Clicks a button as a user would, through the button itself.
    void Click(int nControlId) const;

    // Sends WM_CLOSE and waits for the process to end. False when it did not end in
    // time (it is then terminated); the exit code as GetExitCodeProcess gives it.
    bool Close(DWORD* pExitCode);

    // Waits for the process to end by itself (a key closed the window, say).
    bool WaitForExit(DWORD timeoutMs, DWORD* pExitCode);

private:
    HANDLE m_hProcess = NULL;
    DWORD m_dwProcessId = 0;
    HWND m_hwnd = NULL;
};

// Finds a visible top-level window of the process whose class is the given one and
// whose title contains the part; NULL when none appears within the time.
HWND WaitForTopLevelWindow(DWORD dwProcessId, const char* pszClass, const char* pszTitlePart,
                           DWORD timeoutMs);

// Sends WM_CLOSE to a window of another process (a viewer the reporter started) and
// waits for that process to end. False when it did not end in time.
bool CloseWindowAndWaitForItsProcess(HWND hwnd, DWORD timeoutMs);
