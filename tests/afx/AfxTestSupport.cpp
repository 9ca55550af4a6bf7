/*
 * Creates plain windows that share one window procedure, which logs each message before it
 * answers, so that a test can check what really reached a window. The log is a single static
 * vector: it grows across windows and tests until somebody clears it, and counting filters it by
 * window and message. The pump delivers posted messages, and the text helpers turn rectangles into
 * strings that compare and print easily.
 */
#include "AfxTestSupport.h"

#include "TestWindowClass.h"

namespace {

LRESULT CALLBACK PlainProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    PlainProcLog().push_back(RecordedMessage{ hWnd, message, wParam, lParam });
    if (message == WM_APP)
        return kPlainAppResult;
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

}  // namespace

std::vector<RecordedMessage>& PlainProcLog()
{
    static std::vector<RecordedMessage> log;
    return log;
}

int CountPlainMessages(HWND hWnd, UINT message)
{
    int nCount = 0;
    for (const RecordedMessage& m : PlainProcLog())
        nCount += m.hWnd == hWnd && m.message == message;
    return nCount;
}

WNDPROC PlainWindowProc()
{
    return PlainProc;
}

HWND CreatePlainWindow(HWND hWndParent, DWORD dwStyle, int x, int y, int cx, int cy)
{
    DWORD dwWindowStyle = dwStyle | (hWndParent != NULL ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW);
    return ::CreateWindowA(testsupport::TestWindowClass("AfxTestPlain", PlainProc), "plain", dwWindowStyle, x, y,
                           cx, cy, hWndParent, NULL, ::GetModuleHandleA(NULL), NULL);
}

std::string RectText(int left, int top, int right, int bottom)
{
    return "(" + std::to_string(left) + "," + std::to_string(top) + ")-(" + std::to_string(right) + "," +
           std::to_string(bottom) + ")";
}

std::string RectText(const RECT& rc)
{
    return RectText(rc.left, rc.top, rc.right, rc.bottom);
}

void PumpMessages(DWORD nMilliseconds)
{
    DWORD dwStart = ::GetTickCount();
    // The unsigned difference stays right when the tick count wraps. With 0 milliseconds the
    // condition is false at once, so the queue is emptied just once.
    do
    {
        MSG msg;
        while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        if (nMilliseconds != 0)
            ::Sleep(5);
    } while (::GetTickCount() - dwStart < nMilliseconds);
}
