// The application lifecycle: the current application, AfxWinInit, the message loop,
// the window object's DestroyWindow, and command routing through message maps.
#include "afxwin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingApp : public CWinApp
{
public:
    explicit RecordingApp(LPCTSTR lpszAppName = NULL) : CWinApp(lpszAppName) {}

    int ExitInstance() override
    {
        ++m_nExitCalls;
        return CWinApp::ExitInstance();
    }

    int m_nExitCalls = 0;
};

// A plain top-level window that records the messages it receives.
std::vector<UINT> g_received;

LRESULT CALLBACK RecordingProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg >= WM_USER)
        g_received.push_back(nMsg);
    return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
}

HWND CreateRecordingWindow()
{
    static ATOM atom = 0;
    if (atom == 0)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = ::GetModuleHandleA(NULL);
        wc.lpszClassName = "AfxLifecycleRecorder";
        atom = ::RegisterClassA(&wc);
    }
    return ::CreateWindowA("AfxLifecycleRecorder", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                           NULL, NULL, ::GetModuleHandleA(NULL), NULL);
}

}  // namespace

TEST(AfxLifecycle, ConstructorMakesTheObjectTheCurrentApplication)
{
    EXPECT_EQ(AfxGetApp(), AfxGetModuleState()->m_pCurrentWinApp);
    {
        RecordingApp app;
        EXPECT_EQ(AfxGetModuleState()->m_pCurrentWinApp, &app);
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(app.m_pMainWnd, nullptr);
    }
    EXPECT_EQ(AfxGetModuleState()->m_pCurrentWinApp, nullptr);
}

TEST(AfxLifecycle, AppNameIsTheExecutableTitleWhenNoneIsGiven)
{
    RecordingApp app;
    ASSERT_NE(app.m_pszAppName, nullptr);
    EXPECT_STREQ(app.m_pszAppName, "afx_lifecycle_tests");
    EXPECT_EQ(app.m_pszProfileName, nullptr);
    EXPECT_EQ(app.m_pszRegistryKey, nullptr);
}

TEST(AfxLifecycle, GivenAppNameIsCopied)
{
    char szName[] = "Given Name";
    RecordingApp app(szName);
    szName[0] = 'X';
    EXPECT_STREQ(app.m_pszAppName, "Given Name");
}

TEST(AfxLifecycle, AfxWinInitHandsTheStartArgumentsToTheApplication)
{
    RecordingApp app;
    char szCmdLine[] = "first second";
    HINSTANCE hInstance = ::GetModuleHandleA(NULL);
    EXPECT_TRUE(AfxInitialize(FALSE, 0x0900));
    EXPECT_TRUE(AfxWinInit(hInstance, NULL, szCmdLine, SW_SHOWMINNOACTIVE));
    EXPECT_EQ(app.m_hInstance, hInstance);
    EXPECT_EQ(app.m_lpCmdLine, szCmdLine);
    EXPECT_EQ(app.m_nCmdShow, SW_SHOWMINNOACTIVE);
    EXPECT_EQ(AfxGetInstanceHandle(), hInstance);
    EXPECT_EQ(AfxGetResourceHandle(), hInstance);
    EXPECT_TRUE(app.InitApplication());
    AfxWinTerm();
}

TEST(AfxLifecycle, RunDispatchesUntilQuitAndReturnsExitInstance)
{
    RecordingApp app;
    CWnd wnd;
    wnd.m_hWnd = CreateRecordingWindow();
    ASSERT_NE(wnd.m_hWnd, nullptr);
    app.m_pMainWnd = &wnd;
    g_received.clear();

    ::PostMessageA(wnd.m_hWnd, WM_USER + 1, 0, 0);
    ::PostMessageA(wnd.m_hWnd, WM_USER + 2, 0, 0);
    // The quit arrives once the queue is empty, after both messages.
    ::PostQuitMessage(42);

    EXPECT_EQ(app.Run(), 42);
    EXPECT_EQ(app.m_nExitCalls, 1);
    EXPECT_EQ(g_received, (std::vector<UINT>{ WM_USER + 1, WM_USER + 2 }));

    app.m_pMainWnd = NULL;
    EXPECT_TRUE(wnd.DestroyWindow());
    MSG msg;
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {}
}

TEST(AfxLifecycle, RunWithoutMainWindowEndsAtOnce)
{
    RecordingApp app;
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_nExitCalls, 1);
}

TEST(AfxLifecycle, ExitInstanceWithoutLoopReturnsZero)
{
    RecordingApp app;
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_FALSE(app.CWinThread::InitInstance());
    EXPECT_TRUE(app.CWinApp::InitInstance());
}

TEST(AfxWnd, DestroyWindowDestroysAndDetaches)
{
    CWnd wnd;
    EXPECT_FALSE(wnd.DestroyWindow());
    HWND hWnd = CreateRecordingWindow();
    wnd.m_hWnd = hWnd;
    EXPECT_EQ(wnd.GetSafeHwnd(), hWnd);
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_FALSE(wnd.DestroyWindow());
}

TEST(AfxWnd, DestructorDestroysAnAttachedWindow)
{
    HWND hWnd = CreateRecordingWindow();
    {
        CWnd wnd;
        wnd.m_hWnd = hWnd;
    }
    EXPECT_FALSE(::IsWindow(hWnd));
}

TEST(AfxWnd, GetSafeHwndOfNullObjectIsNull)
{
    CWnd* volatile pWnd = NULL;
    EXPECT_EQ(pWnd->GetSafeHwnd(), nullptr);
}

namespace {

class BaseTarget : public CCmdTarget
{
public:
    std::vector<std::string> m_calls;
    void OnBaseOnly() { m_calls.push_back("base only"); }
    void OnShared() { m_calls.push_back("base shared"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseTarget, CCmdTarget)
    ON_COMMAND(100, &BaseTarget::OnBaseOnly)
    ON_COMMAND(101, &BaseTarget::OnShared)
END_MESSAGE_MAP()

class DerivedTarget : public BaseTarget
{
public:
    void OnDerivedShared() { m_calls.push_back("derived shared"); }
    void OnRange(UINT nID) { m_calls.push_back("range " + std::to_string(nID)); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedTarget, BaseTarget)
    ON_COMMAND(101, &DerivedTarget::OnDerivedShared)
    ON_COMMAND_RANGE(1000, 1004, &DerivedTarget::OnRange)
END_MESSAGE_MAP()

}  // namespace

TEST(AfxCmdTarget, CommandsReachTheMostDerivedHandler)
{
    struct Case { UINT nID; BOOL bHandled; const char* pszCall; };
    const Case cases[] = {
        { 100, TRUE, "base only" },
        { 101, TRUE, "derived shared" },
        { 1000, TRUE, "range 1000" },
        { 1004, TRUE, "range 1004" },
        { 999, FALSE, nullptr },
        { 1005, FALSE, nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nID);
        DerivedTarget target;
        EXPECT_EQ(target.OnCmdMsg(c.nID, 0), c.bHandled);
        if (c.pszCall != nullptr)
            EXPECT_EQ(target.m_calls, std::vector<std::string>{ c.pszCall });
        else
            EXPECT_TRUE(target.m_calls.empty());
    }
}

TEST(AfxCmdTarget, NotificationCodesAreNotCommands)
{
    DerivedTarget target;
    EXPECT_FALSE(target.OnCmdMsg(100, BN_DOUBLECLICKED));
    EXPECT_TRUE(target.m_calls.empty());
}

namespace {

std::string ReadUserValue(const char* pszKey, const char* pszValue)
{
    char szData[256] = "";
    DWORD cbData = sizeof(szData) - 1;
    DWORD dwType = 0;
    HKEY hKey = NULL;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, pszKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return "<no key>";
    LONG lResult = ::RegQueryValueExA(hKey, pszValue, NULL, &dwType, (BYTE*)szData, &cbData);
    ::RegCloseKey(hKey);
    if (lResult != ERROR_SUCCESS)
        return "<no value>";
    return dwType == REG_SZ ? std::string(szData) : "<not a string>";
}

}  // namespace

TEST(AfxWinApp, ProfileStringsGoUnderTheRegistryKeyAndAppName)
{
    const char* pszSection = "Software\\AfxTestCompany\\afx_lifecycle_tests\\Program";
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\AfxTestCompany");
    RecordingApp app;
    // Without a registry key there is nowhere to write: the program has no profile file.
    EXPECT_FALSE(app.WriteProfileString("Program", "StartTime", "early"));
    app.SetRegistryKey("AfxTestCompany");
    EXPECT_STREQ(app.m_pszRegistryKey, "AfxTestCompany");
    EXPECT_STREQ(app.m_pszProfileName, "afx_lifecycle_tests");
    EXPECT_EQ(ReadUserValue(pszSection, "StartTime"), "<no key>");

    EXPECT_TRUE(app.WriteProfileString("Program", "StartTime", "Wed Mar 05 14:07:09 2008"));
    EXPECT_EQ(ReadUserValue(pszSection, "StartTime"), "Wed Mar 05 14:07:09 2008");
    EXPECT_TRUE(app.WriteProfileString("Program", "StartTime", "again"));
    EXPECT_EQ(ReadUserValue(pszSection, "StartTime"), "again");
    EXPECT_TRUE(app.WriteProfileString("Program", "Other", ""));
    EXPECT_EQ(ReadUserValue(pszSection, "Other"), "");

    // Nothing is deleted: a missing entry or value is refused and the profile stays.
    EXPECT_FALSE(app.WriteProfileString("Program", "StartTime", NULL));
    EXPECT_FALSE(app.WriteProfileString("Program", NULL, "value"));
    EXPECT_FALSE(app.WriteProfileString(NULL, "StartTime", "value"));
    EXPECT_EQ(ReadUserValue(pszSection, "StartTime"), "again");
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\AfxTestCompany");
}

TEST(AfxWinApp, LoadIconOfAMissingResourceIsNull)
{
    RecordingApp app;
    EXPECT_EQ(app.LoadIcon(128), nullptr);
}

namespace {

// An application map as programs write it: Help handled by the framework's OnHelp.
class HelpApp : public CWinApp
{
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HelpApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

}  // namespace

TEST(AfxWinApp, HelpCommandReachesTheFrameworksOnHelp)
{
    EXPECT_EQ(ID_HELP, 57670);
    HelpApp app;
    EXPECT_TRUE(app.OnCmdMsg(ID_HELP, 0));
    RecordingApp plain;
    EXPECT_FALSE(plain.OnCmdMsg(ID_HELP, 0));
}

namespace {

// A window object that stops one message before it is dispatched.
class StoppingWnd : public CWnd
{
public:
    std::vector<std::string>* m_pLog = nullptr;
    const char* m_pszName = "";
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message >= WM_USER)
            m_pLog->push_back(std::string(m_pszName) + " " + std::to_string(pMsg->message - WM_USER));
        return pMsg->message == WM_USER + 2;
    }
};

}  // namespace

TEST(AfxLifecycle, RunOffersEachMessageToTheWindowChainUpToTheMainWindow)
{
    RecordingApp app;
    std::vector<std::string> log;
    StoppingWnd mainWnd;
    mainWnd.m_pLog = &log;
    mainWnd.m_pszName = "main";
    ASSERT_TRUE(mainWnd.Attach(CreateRecordingWindow()));
    StoppingWnd child;
    child.m_pLog = &log;
    child.m_pszName = "child";
    ASSERT_TRUE(child.Attach(::CreateWindowA("AfxLifecycleRecorder", "", WS_CHILD, 0, 0, 10, 10,
                                             mainWnd.m_hWnd, NULL, ::GetModuleHandleA(NULL), NULL)));
    app.m_pMainWnd = &mainWnd;
    g_received.clear();

    ::PostMessageA(child.m_hWnd, WM_USER + 1, 0, 0);
    ::PostMessageA(child.m_hWnd, WM_USER + 2, 0, 0);
    ::PostQuitMessage(0);
    EXPECT_EQ(app.Run(), 0);
    // WM_USER + 2 stops at the child: the main window never sees it and it is not dispatched.
    EXPECT_EQ(log, (std::vector<std::string>{ "child 1", "main 1", "child 2" }));
    EXPECT_EQ(g_received, std::vector<UINT>{ WM_USER + 1 });
    app.m_pMainWnd = NULL;
    mainWnd.DestroyWindow();
    child.Detach();
}
