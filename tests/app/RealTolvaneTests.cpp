// A crash with the real reporter beside the program brings up Tolvane's window.
#include <gtest/gtest.h>

#include <string>

#include "AppSession.h"
#include "XdoTool.h"

using apptest::AppSession;

namespace {

struct ReporterSearch {
    HWND hFound;
};

BOOL CALLBACK FindReporter(HWND hWnd, LPARAM lParam)
{
    if (IsWindowVisible(hWnd) && apptest::WindowText(hWnd) == "Tolvane - crash report") {
        reinterpret_cast<ReporterSearch*>(lParam)->hFound = hWnd;
        return FALSE;
    }
    return TRUE;
}

// Polls about every 100 ms, since the reporter is a separate process whose window may appear after
// the program has ended; NULL when the time runs out. The unsigned tick difference stays right
// when GetTickCount wraps.
HWND WaitForReporter(DWORD timeoutMs)
{
    for (DWORD dwStart = GetTickCount(); GetTickCount() - dwStart < timeoutMs; Sleep(100)) {
        ReporterSearch search = {NULL};
        EnumWindows(FindReporter, reinterpret_cast<LPARAM>(&search));
        if (search.hFound)
            return search.hFound;
    }
    return NULL;
}

// The newline keeps the texts of two controls from joining into a false match.
BOOL CALLBACK CollectText(HWND hWnd, LPARAM lParam)
{
    *reinterpret_cast<std::string*>(lParam) += apptest::WindowText(hWnd) + "\n";
    return TRUE;
}

}  // namespace

TEST(RealReporter, CrashBringsUpTolvaneNamingTheProgram)
{
    AppSession session(apptest::Reporter::RealTolvane);
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(testsupport::PressKeys(session.MainWindow(), "alt+w"));
    ASSERT_TRUE(session.WaitForExit(60000));
    EXPECT_EQ(0xFFFFFFFFu, session.ExitCode());

    HWND hReporter = WaitForReporter(30000);
    ASSERT_TRUE(hReporter != NULL);
    std::string shown;
    EnumChildWindows(hReporter, CollectText, reinterpret_cast<LPARAM>(&shown));
    EXPECT_NE(std::string::npos, shown.find(apptest::kProgramFile)) << shown;

    DWORD dwReporterId = 0;
    GetWindowThreadProcessId(hReporter, &dwReporterId);
    HANDLE hReporterProcess = OpenProcess(SYNCHRONIZE, FALSE, dwReporterId);
    PostMessageA(hReporter, WM_CLOSE, 0, 0);
    if (hReporterProcess) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hReporterProcess, 20000));
        CloseHandle(hReporterProcess);
    }
}
