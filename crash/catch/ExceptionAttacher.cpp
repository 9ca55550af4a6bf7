#include "ExceptionAttacher.h"

#include "CrashHandlers.h"
#include "CrashReport.h"
#include "Deadline.h"
#include "ReportOnce.h"
#include "SehGuard.h"

namespace {

// Read again by every step, the termination block included.
CWinApp* g_pApp;
// Set once the normal lifecycle has finished; never reset.
LONG g_nCleanupDone;

// The main window as the filter found it, with the stack of the fault still intact.
// After the unwind m_pMainWnd may point into released storage (the main dialog lives
// in InitInstance's frame), so the termination block goes by this handle instead.
BOOL g_bFaultHandled;
HWND g_hMainWndAtFault;

int FilterFault(EXCEPTION_POINTERS* pExceptionPointers)
{
    int nVerdict = WriteCrashReport(pExceptionPointers, CRASH_HANDLER_LOCATION);
    if (nVerdict == EXCEPTION_EXECUTE_HANDLER) {
        g_hMainWndAtFault = g_pApp->m_pMainWnd ? g_pApp->m_pMainWnd->m_hWnd : NULL;
        g_bFaultHandled = TRUE;
        // The shutdown runs the program's own code (WM_CLOSE, ExitInstance): a fault in it
        // ends the process with -1, and so does a shutdown that does not end in time.
        BeginShutdownAfterReport();
        ArmDeadline(kShutdownBoundMs);
        g_pApp->m_pMainWnd = NULL;
        // Messages sent after the unwind must not reach objects in the released frames.
        AfxDetachWindowObjects();
    }
    return nVerdict;
}

void RunLifecycle(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow, int& nResult)
{
    g_pApp = AfxGetModuleState()->m_pCurrentWinApp;
    InstallCrashHandlers();
    if (AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow) && g_pApp->InitApplication()) {
        if (g_pApp->InitInstance()) {
            nResult = g_pApp->Run();
        } else {
            if (g_pApp->m_pMainWnd != NULL)
                g_pApp->m_pMainWnd->DestroyWindow();
            nResult = g_pApp->ExitInstance();
        }
    }
    AfxWinTerm();
    g_nCleanupDone = 1;
}

// Shuts the application down when its lifecycle did not reach its normal end.
void TerminateApplication()
{
    if (g_nCleanupDone != 0)
        return;
    if (g_bFaultHandled) {
        if (IsWindow(g_hMainWndAtFault))
            SendMessageA(g_hMainWndAtFault, WM_CLOSE, 0, 0);
    } else if (g_pApp->m_pMainWnd != NULL) {
        // An outer handler is unwinding through us: the frames are still there.
        SendMessageA(g_pApp->m_pMainWnd->m_hWnd, WM_CLOSE, 0, 0);
    }
    g_pApp->ExitInstance();
    AfxWinTerm();
}

// A fault in a global constructor comes before WinMain: the handlers are in place before
// the program's constructors, which run at the default priority, after this one.
__attribute__((constructor(101))) void InstallCrashHandlersBeforeConstructors()
{
    InstallCrashHandlers();
}

}  // namespace

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow)
{
    int nResult = -1;
    SehTryFinally(
        [&] {
            SehTryExcept(
                [&] { RunLifecycle(hInstance, hPrevInstance, lpCmdLine, nCmdShow, nResult); },
                FilterFault,
                [&] { nResult = -1; });
        },
        TerminateApplication);
    return nResult;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    int nResult = AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
    // After a reported fault the heap may be broken: the runtime's exit (static
    // destructors, the DLLs' detach notifications) must not run on it.
    if (g_bFaultHandled)
        EndProcessAfterReport();
    return nResult;
}
