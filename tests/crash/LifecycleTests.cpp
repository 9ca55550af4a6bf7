// The guarded entry's lifecycle with a test application class, in this process. This
// program links its own AfxWinInit and AfxWinTerm in place of the framework's, so the
// table can make initialisation fail and count the termination.
#include "ExceptionAttacher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shared by the application, its window and the free AfxWinInit and AfxWinTerm below, which
// receive no test object to record into.
std::string g_calls;
BOOL g_bWinInitResult = TRUE;

// Puts a space only between names, so a run compares equal to its expected string: "AfxWinInit"
// then "AfxWinTerm" gives "AfxWinInit AfxWinTerm".
void Record(const char* pszCall)
{
    if (!g_calls.empty())
        g_calls += ' ';
    g_calls += pszCall;
}

class CTestMainWnd : public CWnd
{
public:
    BOOL DestroyWindow() override
    {
        Record("DestroyWindow");
        return TRUE;
    }
};

// Flags for steps after a failed one have no effect: with bWinInit FALSE the run ends at -1,
// though bInitApplication is TRUE.
struct LifecycleCase {
    const char* pszName;
    BOOL bWinInit;
    BOOL bInitApplication;
    BOOL bInitInstance;
    bool bMainWindow;
    int nExpectedResult;
    const char* pszExpectedCalls;
};

class CTestApp : public CWinApp
{
public:
    // Keeps a reference, so the case must outlive the application.
    explicit CTestApp(const LifecycleCase& c) : m_case(c) {}

    BOOL InitApplication() override
    {
        Record("InitApplication");
        return m_case.bInitApplication;
    }
    BOOL InitInstance() override
    {
        Record("InitInstance");
        // Set before returning, even for a FALSE result: that is how a failed InitInstance leaves
        // a window, and DestroyWindow is then expected ahead of ExitInstance.
        if (m_case.bMainWindow)
            m_pMainWnd = &m_mainWnd;
        return m_case.bInitInstance;
    }
    int Run() override
    {
        Record("Run");
        // Differs from ExitInstance's 7 and the failure result -1, so the result alone shows which
        // path ended the run.
        return 42;
    }
    int ExitInstance() override
    {
        Record("ExitInstance");
        return 7;
    }

private:
    const LifecycleCase& m_case;
    CTestMainWnd m_mainWnd;
};

}  // namespace

BOOL AFXAPI AfxWinInit(HINSTANCE, HINSTANCE, LPTSTR, int)
{
    Record("AfxWinInit");
    return g_bWinInitResult;
}

void AFXAPI AfxWinTerm()
{
    Record("AfxWinTerm");
}

TEST(GuardedEntry, LifecycleResultsAndCalls)
{
    const LifecycleCase cases[] = {
        {"AfxWinInit fails", FALSE, TRUE, TRUE, false, -1, "AfxWinInit AfxWinTerm"},
        {"InitApplication fails", TRUE, FALSE, TRUE, false, -1, "AfxWinInit InitApplication AfxWinTerm"},
        {"InitInstance true", TRUE, TRUE, TRUE, false, 42, "AfxWinInit InitApplication InitInstance Run AfxWinTerm"},
        {"InitInstance true with a main window", TRUE, TRUE, TRUE, true, 42,
         "AfxWinInit InitApplication InitInstance Run AfxWinTerm"},
        {"InitInstance false", TRUE, TRUE, FALSE, false, 7,
         "AfxWinInit InitApplication InitInstance ExitInstance AfxWinTerm"},
        {"InitInstance false with a main window", TRUE, TRUE, FALSE, true, 7,
         "AfxWinInit InitApplication InitInstance DestroyWindow ExitInstance AfxWinTerm"},
    };
    for (const LifecycleCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // AfxWinMain takes no application argument; CWinApp's constructor registers this object as
        // the current one, so it must exist before the call. A new one per case starts without a
        // main window.
        CTestApp app(c);
        // Without this, the previous case's calls would precede this one's.
        g_calls.clear();
        g_bWinInitResult = c.bWinInit;
        char szCommandLine[] = "";
        int nResult = AfxWinMain(GetModuleHandleA(NULL), NULL, szCommandLine, SW_SHOW);
        EXPECT_EQ(c.nExpectedResult, nResult);
        // The termination block adds nothing once the lifecycle has finished.
        EXPECT_EQ(c.pszExpectedCalls, g_calls);
    }
}
