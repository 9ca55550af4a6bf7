// Test windows for the framework tests: a plain window class whose own procedure
// records what reaches it, and a message pump.
#pragma once

#include "afxwin.h"

#include <string>
#include <vector>

struct RecordedMessage
{
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Everything the plain window procedure received since the last Clear, in order.
std::vector<RecordedMessage>& PlainProcLog();
// How often the plain procedure saw `message` for hWnd in the log.
int CountPlainMessages(HWND hWnd, UINT message);

// The plain procedure answers this for WM_APP, so a test can see whose result came back.
const LRESULT kPlainAppResult = 0x5150;

// A window of the plain class: top-level (WS_OVERLAPPEDWINDOW) or child of hWndParent.
HWND CreatePlainWindow(HWND hWndParent = NULL, DWORD dwStyle = 0, int x = 10, int y = 10,
                       int cx = 200, int cy = 120);
WNDPROC PlainWindowProc();

// "(left,top)-(right,bottom)": rectangles compared as text show both sides when they differ.
std::string RectText(const RECT& rc);
std::string RectText(int left, int top, int right, int bottom);

// Dispatches queued messages for about nMilliseconds (at least one pass).
void PumpMessages(DWORD nMilliseconds = 0);
