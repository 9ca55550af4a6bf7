// The crash path's traces without a debugger: into a debug-output monitor's buffer as
// the platform puts them there, and never again once the monitor stopped taking them.
// The test is the monitor: it makes the monitor's objects (the whole Wine session's,
// hence a test run alone).
#include "CrashTrace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Monitor {
    HANDLE hMapping = NULL;
    HANDLE hBufferReady = NULL;
    HANDLE hDataReady = NULL;
    const BYTE* pView = NULL;

    Monitor()
    {
        hMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 4096, "DBWIN_BUFFER");
        hBufferReady = CreateEventA(NULL, FALSE, FALSE, "DBWIN_BUFFER_READY");
        hDataReady = CreateEventA(NULL, FALSE, FALSE, "DBWIN_DATA_READY");
        CloseHandle(CreateMutexA(NULL, FALSE, "DBWinMutex"));  // any sender makes it; kept by the library
        pView = static_cast<const BYTE*>(MapViewOfFile(hMapping, FILE_MAP_READ, 0, 0, 0));
    }
    ~Monitor()
    {
        UnmapViewOfFile(pView);
        CloseHandle(hMapping);
        CloseHandle(hBufferReady);
        CloseHandle(hDataReady);
    }
    bool TookText() const { return WaitForSingleObject(hDataReady, 0) == WAIT_OBJECT_0; }
    DWORD ProcessId() const { return *reinterpret_cast<const DWORD*>(pView); }
    std::string Text() const { return reinterpret_cast<const char*>(pView + sizeof(DWORD)); }
};

}  // namespace

// One test: a monitor once taken as stuck stays so for the process.
TEST(CrashTrace, GoesToAListeningMonitorAndNoMoreOnceItStopsTakingTexts)
{
    ASSERT_FALSE(IsDebuggerPresent());
    Monitor monitor;
    ASSERT_TRUE(monitor.pView != NULL && monitor.hBufferReady != NULL && monitor.hDataReady != NULL);

    const char* const texts[] = {"Brakmoor: Exception caught.\n", "Brakmoor: Writing minidump.\r\n"};
    for (const char* pszText : texts) {
        SCOPED_TRACE(pszText);
        SetEvent(monitor.hBufferReady);
        TraceCrashPath(pszText);
        ASSERT_TRUE(monitor.TookText());
        EXPECT_EQ(GetCurrentProcessId(), monitor.ProcessId());
        EXPECT_EQ(pszText, monitor.Text());
    }

    // A text longer than the buffer is cut to it, with its zero.
    std::string longText(5000, 'x');
    SetEvent(monitor.hBufferReady);
    TraceCrashPath(longText.c_str());
    ASSERT_TRUE(monitor.TookText());
    EXPECT_EQ(std::string(4096 - sizeof(DWORD) - 1, 'x'), monitor.Text());

    // The monitor took the last text but never says so: the trace is dropped, and so is
    // every later one, even once the monitor is ready again.
    TraceCrashPath("Brakmoor: Log file created.\n");
    EXPECT_FALSE(monitor.TookText());
    SetEvent(monitor.hBufferReady);
    TraceCrashPath("Brakmoor: Minidump file created.\n");
    EXPECT_FALSE(monitor.TookText());
}
