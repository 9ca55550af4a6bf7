#include "AppSession.h"

#include <vector>

#include "ChildProcess.h"
#include "TestFiles.h"

namespace apptest {
namespace {

// A visible top-level window of the process with the caption, or with the window class.
struct WindowSearch {
    DWORD dwProcessId;
    const char* pszCaption;  // NULL: any
    const char* pszClass;    // NULL: any
    HWND hFound;
};

// Returning FALSE ends the enumeration at the first match, so hFound stays NULL unless a window
// passed every test. Captions must match exactly, while class names are compared without regard to
// case.
BOOL CALLBACK FindWindowOfProcess(HWND hWnd, LPARAM lParam)
{
    WindowSearch* pSearch = reinterpret_cast<WindowSearch*>(lParam);
    DWORD dwProcessId = 0;
    GetWindowThreadProcessId(hWnd, &dwProcessId);
    // The style, not IsWindowVisible: that one says no for every window of another desktop.
    if (dwProcessId != pSearch->dwProcessId || !(GetWindowLongA(hWnd, GWL_STYLE) & WS_VISIBLE))
        return TRUE;
    std::string text = WindowText(hWnd);
    char szClass[64] = {};
    GetClassNameA(hWnd, szClass, sizeof(szClass) - 1);
    if ((pSearch->pszCaption && text != pSearch->pszCaption) ||
        (pSearch->pszClass && lstrcmpiA(szClass, pSearch->pszClass) != 0))
        return TRUE;
    pSearch->hFound = hWnd;
    return FALSE;
}

// Wine gives a desktop of this name a virtual desktop window of this size.
const char kDesktopsKey[] = "Software\\Wine\\Explorer\\Desktops";
// An array rather than a pointer, so that sizeof counts the terminator that a REG_SZ value needs:
// 8 bytes for "640x480".
const char kDesktopSize[] = "640x480";

}  // namespace

AppSession::AppSession(Reporter reporter)
{
    m_folder = testsupport::MakeFreshFolder("app");
    m_tempFolder = m_folder + "\\tmp";
    testsupport::CreateFolderPath(m_tempFolder);
    m_program = testsupport::CopyProgram(testsupport::ProgramPath(kProgramFile), m_folder, kProgramFile);
    const char* pszReporter = reporter == Reporter::RealTolvane ? "Tolvane.exe" : "RecordingStub.exe";
    testsupport::CopyProgram(testsupport::ProgramPath(pszReporter), m_folder, "Tolvane.exe");
}

AppSession::~AppSession()
{
    if (m_hProcess) {
        // A wait of 0 only polls: WAIT_TIMEOUT means the program is still running.
        // TerminateProcess returns before the process is gone, hence the second wait; files of a
        // running program cannot be deleted with the folder below.
        if (WaitForSingleObject(m_hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_hProcess, 3);
        WaitForSingleObject(m_hProcess, 5000);
        CloseHandle(m_hProcess);
    }
    if (m_hDesktop) {
        CloseDesktop(m_hDesktop);
        RegDeleteKeyValueA(HKEY_CURRENT_USER, kDesktopsKey, m_desktopName.c_str());
    }
    testsupport::RemoveFolderTree(m_folder);
}

bool AppSession::Start(bool bOwnDesktop)
{
    if (bOwnDesktop) {
        m_desktopName = "TolvaneTest" + std::to_string(GetCurrentProcessId()) + "-" +
                        std::to_string(GetTickCount());
        RegSetKeyValueA(HKEY_CURRENT_USER, kDesktopsKey, m_desktopName.c_str(), REG_SZ, kDesktopSize,
                        sizeof(kDesktopSize));
        m_hDesktop = CreateDesktopA(m_desktopName.c_str(), NULL, NULL, 0, GENERIC_ALL, NULL);
        if (!m_hDesktop)
            return false;
    }
    std::string environment = testsupport::EnvironmentWithTempFolder(m_tempFolder);
    std::string commandLine = "\"" + m_program + "\"";
    // CreateProcessA takes a non-const command line, so it gets a writable, terminated copy.
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    if (m_hDesktop)
        startup.lpDesktop = const_cast<char*>(m_desktopName.c_str());
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(m_program.c_str(), buffer.data(), NULL, NULL, FALSE, 0,
                        const_cast<char*>(environment.data()), m_folder.c_str(), &startup, &process))
        return false;
    // The process handle stays open until the destructor, for the waits and the exit code; it also
    // keeps the process id from being reused while searches compare against it.
    CloseHandle(process.hThread);
    m_hProcess = process.hProcess;
    m_dwProcessId = process.dwProcessId;
    m_hMain = WaitForWindow("TolvaneTest v1.4", 30000);
    // Let the dialog paint and take the focus before anything is sent to it.
    Sleep(500);
    return m_hMain != NULL;
}

HWND AppSession::WaitForWindow(const std::string& caption, DWORD timeoutMs) const
{
    DWORD dwStart = GetTickCount();
    for (;;) {
        WindowSearch search = {m_dwProcessId, caption.c_str(), NULL, NULL};
        if (m_hDesktop)
            EnumDesktopWindows(m_hDesktop, FindWindowOfProcess, reinterpret_cast<LPARAM>(&search));
        else
            EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&search));
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32
        // ms. The test follows the search, so a timeout of 0 still looks once.
        if (search.hFound || GetTickCount() - dwStart > timeoutMs)
            return search.hFound;
        Sleep(50);
    }
}

HWND AppSession::FindWindowOfClass(const std::string& windowClass) const
{
    WindowSearch search = {m_dwProcessId, NULL, windowClass.c_str(), NULL};
    EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.hFound;
}

// On false the stored exit code is untouched, STILL_ACTIVE if no earlier wait succeeded.
bool AppSession::WaitForExit(DWORD timeoutMs)
{
    if (!m_hProcess || WaitForSingleObject(m_hProcess, timeoutMs) != WAIT_OBJECT_0)
        return false;
    GetExitCodeProcess(m_hProcess, &m_dwExitCode);
    return true;
}

std::string WindowText(HWND hWnd)
{
    // Zeroed, so a failed call yields an empty string; text beyond 510 characters is cut.
    char szText[512] = {};
    GetWindowTextA(hWnd, szText, sizeof(szText) - 1);
    return szText;
}

}  // namespace apptest
