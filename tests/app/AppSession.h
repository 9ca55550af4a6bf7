// One run of the real TolvaneTest.exe: a copy in a fresh folder with a reporter beside it
// (the recording stub or the real Tolvane), its own TMP/TEMP, its windows and its results.
#pragma once

#include "CrashFilePaths.h"

#include <windows.h>

#include <string>

namespace apptest {

// The program of the build tree: TolvaneTest.exe, or TolvaneTest64.exe in the x64 tree.
#ifdef _WIN64
const char kProgramFile[] = "TolvaneTest64.exe";
#else
const char kProgramFile[] = "TolvaneTest.exe";
#endif
// The name the report's first line gives it: the file name without its extension.
const std::string kProgramName(kProgramFile, sizeof(kProgramFile) - 1 - 4);

enum class Reporter { RecordingStub, RealTolvane };

class AppSession {
public:
    explicit AppSession(Reporter reporter = Reporter::RecordingStub);
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    // Starts the program; true once its main dialog is visible. On a desktop of its own the
    // program runs inside Wine's virtual desktop, which draws frames with close boxes
    // (bare Xvfb draws none); DesktopName() then names it.
    bool Start(bool bOwnDesktop = false);
    std::string DesktopName() const { return m_desktopName; }
    HWND MainWindow() const { return m_hMain; }
    DWORD ProcessId() const { return m_dwProcessId; }

    // A visible top-level window of the program with this caption, waited for up to
    // the time given; NULL when none came.
    HWND WaitForWindow(const std::string& caption, DWORD timeoutMs) const;
    // A visible top-level window of the program of that window class, or NULL.
    HWND FindWindowOfClass(const std::string& windowClass) const;

    // True when the program ended within the time; then ExitCode holds its whole code.
    bool WaitForExit(DWORD timeoutMs);
    DWORD ExitCode() const { return m_dwExitCode; }

    std::string Folder() const { return m_folder; }
    std::string ReportPath() const { return testsupport::ReportPathBelow(m_tempFolder); }
    std::string DumpPath() const { return testsupport::DumpPathBelow(m_tempFolder); }
    // Where the recording stub writes the command lines it was started with.
    std::string StubRecordPath() const { return m_folder + "\\Tolvane.exe.cmdline"; }

private:
    std::string m_folder;
    std::string m_tempFolder;
    std::string m_program;
    HANDLE m_hProcess = NULL;
    DWORD m_dwProcessId = 0;
    DWORD m_dwExitCode = STILL_ACTIVE;
    HWND m_hMain = NULL;
    HDESK m_hDesktop = NULL;
    std::string m_desktopName;
};

// The window's text as the window manager stores it (for a window of another process
// GetWindowText sends no WM_GETTEXT).
std::string WindowText(HWND hWnd);

}  // namespace apptest
