// Real windows for the control tests: a dialog parent made from the test template,
// static children made at run time and bound with DDX_Control, the message pump, the
// painted pixels, real mouse input and a count of the process's GDI objects.
#pragma once

#include "afxwin.h"

#include <string>
#include <vector>

namespace controltests {

// Dialog template 200 of ControlTests.rc: a child dialog with the dialog font of the
// program's own templates and no controls.
const UINT IDD_CONTROL_HOST = 200;

// What the parent's own dialog procedure saw of the messages that no object handled.
struct ReceivedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A modeless dialog from the test template, placed at (x, y) on the screen (inside one
// top-level window that every parent of the test program shares), whose window
// is attached to this framework object, so that it reflects notifications and colour
// messages back to its children as a dialog of the program does.
class CTestParent : public CWnd
{
public:
    explicit CTestParent(int x = 40, int y = 40);
    ~CTestParent() override;

    // A static child with that style, text and client-coordinate rectangle; it gets the
    // dialog's font unless bWithFont is false.
    HWND AddStatic(UINT nID, DWORD dwStyle, const char* pszText, const RECT& rect, bool bWithFont = true);
    // Subclasses child nID with the control through DDX_Control, as a dialog does.
    void Bind(UINT nID, CWnd& control);

    // Messages with this id that reached the dialog procedure, oldest first.
    std::vector<ReceivedMessage> Received(UINT message) const;
    void ClearReceived();
    HFONT DialogFont() const;
};

// Dispatches whatever arrives for the time given (at least one pass).
void PumpMessages(DWORD milliseconds);
// Paints every pending update of the window and its children now.
void PaintNow(HWND hWnd);

// The client area of a window as the screen shows it: one COLORREF per pixel.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> data;
    COLORREF At(int x, int y) const { return data[y * width + x]; }
    // The smallest rectangle holding every pixel of that colour (or of any other colour);
    // empty when there is none.
    RECT BoundsOf(COLORREF colour) const { return Bounds(colour, true); }
    RECT BoundsOfAllBut(COLORREF colour) const { return Bounds(colour, false); }
    int Count(COLORREF colour) const;

private:
    RECT Bounds(COLORREF colour, bool bEqual) const;
};
Pixels CaptureClient(HWND hWnd);

// Real mouse input through the system's input queue, in screen coordinates; the moves
// then pump messages for pumpMs.
void MoveMouseTo(int x, int y, DWORD pumpMs = 50);
void MoveMouseToClientPoint(HWND hWnd, int x, int y, DWORD pumpMs = 50);
void ClickClientCentre(HWND hWnd);

// Window text, and the LOGFONT of the font a window reports.
std::string WindowText(HWND hWnd);
LOGFONT ReportedLogFont(HWND hWnd);

// GDI objects alive in this process (GetGuiResources; where the platform leaves that
// unimplemented, as Wine does, the entries of the process's GDI handle table).
int CountGdiObjects();
// USER objects of this process (GetGuiResources; under Wine, which answers 0 there, its
// windows, menus, cursors and icons, found through the handles' table indexes).
int CountUserObjects();

}  // namespace controltests
