// The application lifecycle: the current application and its name, AfxWinInit, and the
// message loop of Run with the window chain it offers each message to.
#include "AfxTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds an application object on the stack in each test and checks what the framework does with
// it: makes it current, keeps its name and start arguments, and runs its message loop.
// RecordingApp counts the ExitInstance calls, StoppingWnd logs the WM_USER messages offered to it
// before dispatch, and UserMessages picks the dispatched ones out of the shared log of the plain
// windows. Where the loop has a main window, the messages and the quit are posted before Run is
// called, because Run returns only after the quit.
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

// The WM_USER messages that plain windows received, in order.
std::vector<UINT> UserMessages()
{
    std::vector<UINT> messages;
    for (const RecordedMessage& m : PlainProcLog())
        if (m.message >= WM_USER)
            messages.push_back(m.message);
    return messages;
}

// A window object that stops one message before it is dispatched.
class StoppingWnd : public CWnd
{
public:
    // Borrowed from the test: it must be set before the first WM_USER message is offered and must
    // outlive the window object.
    std::vector<std::string>* m_pLog = nullptr;
    const char* m_pszName = "";
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message >= WM_USER)
            m_pLog->push_back(std::string(m_pszName) + " " + std::to_string(pMsg->message - WM_USER));
        // TRUE claims the message. The log entry above comes first, so a stopped message still
        // shows up in the log.
        return pMsg->message == WM_USER + 2;
    }
};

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
    // The destructor has to clear the pointer, or AfxGetApp would go on returning a dead stack
    // object.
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
    // Changing the caller's buffer afterwards tells a copy from a stored pointer, which would now
    // read "Xiven Name".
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
    // This compares addresses, not text: the command line is kept as the caller's pointer.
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
    wnd.m_hWnd = CreatePlainWindow();
    ASSERT_NE(wnd.m_hWnd, nullptr);
    app.m_pMainWnd = &wnd;
    PlainProcLog().clear();

    ::PostMessageA(wnd.m_hWnd, WM_USER + 1, 0, 0);
    ::PostMessageA(wnd.m_hWnd, WM_USER + 2, 0, 0);
    // The quit arrives once the queue is empty, after both messages.
    ::PostQuitMessage(42);

    EXPECT_EQ(app.Run(), 42);
    EXPECT_EQ(app.m_nExitCalls, 1);
    EXPECT_EQ(UserMessages(), (std::vector<UINT>{ WM_USER + 1, WM_USER + 2 }));

    app.m_pMainWnd = NULL;
    EXPECT_TRUE(wnd.DestroyWindow());
    // The queue belongs to the thread, not to this test. Anything left in it, above all a WM_QUIT,
    // would be read by the next Run.
    MSG msg;
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {}
}

TEST(AfxLifecycle, RunWithoutMainWindowEndsAtOnce)
{
    RecordingApp app;
    // No quit is posted here, so a Run that entered its loop would hang.
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_nExitCalls, 1);
}

TEST(AfxLifecycle, ExitInstanceWithoutLoopReturnsZero)
{
    RecordingApp app;
    EXPECT_EQ(app.ExitInstance(), 0);
    // The qualified names bypass virtual dispatch and show the default of each level.
    EXPECT_FALSE(app.CWinThread::InitInstance());
    EXPECT_TRUE(app.CWinApp::InitInstance());
}

TEST(AfxLifecycle, RunOffersEachMessageToTheWindowChainUpToTheMainWindow)
{
    RecordingApp app;
    std::vector<std::string> log;
    StoppingWnd mainWnd;
    mainWnd.m_pLog = &log;
    mainWnd.m_pszName = "main";
    // A posted message carries just a handle, so the loop can find these objects only through the
    // handle map that Attach fills.
    ASSERT_TRUE(mainWnd.Attach(CreatePlainWindow()));
    StoppingWnd child;
    child.m_pLog = &log;
    child.m_pszName = "child";
    ASSERT_TRUE(child.Attach(CreatePlainWindow(mainWnd.m_hWnd)));
    app.m_pMainWnd = &mainWnd;
    PlainProcLog().clear();

    ::PostMessageA(child.m_hWnd, WM_USER + 1, 0, 0);
    ::PostMessageA(child.m_hWnd, WM_USER + 2, 0, 0);
    ::PostQuitMessage(0);
    EXPECT_EQ(app.Run(), 0);
    // WM_USER + 2 stops at the child: the main window never sees it and it is not dispatched.
    EXPECT_EQ(log, (std::vector<std::string>{ "child 1", "main 1", "child 2" }));
    EXPECT_EQ(UserMessages(), std::vector<UINT>{ WM_USER + 1 });
    app.m_pMainWnd = NULL;
    mainWnd.DestroyWindow();
    // The child window went down with its parent, but its object was only attached and still holds
    // the handle. Detach drops it before the destructor runs.
    child.Detach();
}
