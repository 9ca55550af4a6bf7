// Tolvane driven by real key presses (xdotool into the Wine window): the keys a user
// reaches for after a crash close the window or open the report.
#include <gtest/gtest.h>

#include <string>

#include "CrashFilePaths.h"
#include "ReporterWindow.h"
#include "TestFiles.h"
#include "TolvaneIds.h"
#include "XdoTool.h"

namespace {

// Just the cause and module lines, with no module list; the key tests check nothing that would
// need more.
const std::string kReport = "TolvaneTest caused an Access Violation (0xc0000005) \r\n"
                            "in module TolvaneTest.exe at 0023:00401a2c.\r\n\r\n";

// Writes a report but no dump, and returns the temporary folder. The caller removes it.
std::string LayOutCrashFolder()
{
    std::string temp = testsupport::MakeFreshFolder("tolvane-keys");
    testsupport::CreateFolderPath(testsupport::CrashFolderBelow(temp));
    testsupport::WriteWholeFile(testsupport::ReportPathBelow(temp), kReport);
    return temp;
}

TEST(TolvaneKeys, EscapeAndEnterCloseTheWindowWithExitCodeZero)
{
    // Each key gets its own folder and process, since the first key already ends the program.
    const char* keys[] = {"Escape", "Return"};
    for (const char* pszKey : keys) {
        SCOPED_TRACE(pszKey);
        std::string temp = LayOutCrashFolder();
        ReporterWindow window;
        ASSERT_TRUE(window.Start(" \"TolvaneTest.exe\"", temp));
        ASSERT_TRUE(testsupport::PressKeys(window.Window(), pszKey));
        DWORD dwExitCode = 0xDEAD;
        // Waits without sending WM_CLOSE, so an exit within 20 seconds comes from the key and not
        // from the test.
        EXPECT_TRUE(window.WaitForExit(20000, &dwExitCode)) << "the key did not close the window";
        EXPECT_EQ(0u, dwExitCode);
        testsupport::RemoveFolderTree(temp);
    }
}

TEST(TolvaneKeys, AltROpensTheReport)
{
    std::string temp = LayOutCrashFolder();
    ReporterWindow window;
    ASSERT_TRUE(window.Start(" \"TolvaneTest.exe\"", temp));
    ASSERT_TRUE(testsupport::PressKeys(window.Window(), "alt+r"));
    // The viewer is a process of its own whose id the test does not know. Process id 0 is passed,
    // and window class and title pick it out.
    HWND hwndViewer = WaitForTopLevelWindow(0, "Notepad", "ErrorLog.txt", 30000);
    ASSERT_TRUE(hwndViewer != NULL) << "alt+r showed no report";
    // The viewer is closed first, so that it no longer runs when the folder with its file is
    // removed.
    EXPECT_TRUE(CloseWindowAndWaitForItsProcess(hwndViewer, 20000));
    DWORD dwExitCode = 0xDEAD;
    EXPECT_TRUE(window.Close(&dwExitCode));
    EXPECT_EQ(0u, dwExitCode);
    testsupport::RemoveFolderTree(temp);
}

}  // namespace
