/*
 * Gives control tests real windows, input and pixels inside their own process. A CTestParent is a
 * dialog under one shared top-level window; its dialog procedure records incoming messages in a
 * list that the tests query by message number. Nothing is dispatched in the background, so posted
 * messages and mouse input take effect only while PumpMessages runs. The remaining functions
 * capture a window's client area for pixel checks and count GDI and USER objects, so that a test
 * can compare the numbers before and after.
 */
#include "ControlTestWindows.h"

#include "TestWindowClass.h"

#include <winternl.h>

#include <algorithm>

namespace controltests {

namespace {

// WM_INITDIALOG delivers the list's address, which is stored in the window. Messages that arrive
// before it find a null pointer and go unrecorded. FALSE leaves every recorded message to the
// dialog's default handling.
INT_PTR CALLBACK HostDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        SetWindowLongPtrA(hDlg, DWLP_USER, lParam);
        return TRUE;
    }
    auto* pReceived = reinterpret_cast<std::vector<ReceivedMessage>*>(GetWindowLongPtrA(hDlg, DWLP_USER));
    if (pReceived != nullptr)
        pReceived->push_back({message, wParam, lParam});
    return FALSE;
}

// One list per parent window, kept beside the objects (CObject forbids copies, not members).
std::vector<ReceivedMessage>& ReceivedList(HWND hWnd)
{
    return *reinterpret_cast<std::vector<ReceivedMessage>*>(GetWindowLongPtrA(hWnd, DWLP_USER));
}

// One visible top-level window for the whole test program, left to the process's end:
// Wine waits two seconds for a window manager whenever a top-level window goes, so the
// test parents are children of this one.
HWND TopLevelHost()
{
    static HWND hHost = nullptr;
    if (hHost == nullptr)
        hHost = CreateWindowExA(0, testsupport::TestWindowClass("ControlTestHost", DefWindowProcA), "Control tests",
                                WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 800, 600, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    return hHost;
}

}  // namespace

CTestParent::CTestParent(int x, int y)
{
    // Owned by this object through the window's DWLP_USER slot and deleted in the destructor.
    auto* pReceived = new std::vector<ReceivedMessage>();
    HWND hDlg = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CONTROL_HOST), TopLevelHost(),
                                   HostDialogProc, reinterpret_cast<LPARAM>(pReceived));
    ::SetWindowPos(hDlg, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    // Attaches this object to the finished dialog and sets m_hWnd, which the other methods use.
    SubclassWindow(hDlg);
    PumpMessages(0);
}

CTestParent::~CTestParent()
{
    // Both are fetched first, because the window and its DWLP_USER slot are gone after
    // DestroyWindow. The list is deleted only afterwards, as the dialog procedure still records
    // messages during the destruction.
    HWND hDlg = m_hWnd;
    auto* pReceived = &ReceivedList(hDlg);
    DestroyWindow();
    delete pReceived;
    PumpMessages(0);
}

HWND CTestParent::AddStatic(UINT nID, DWORD dwStyle, const char* pszText, const RECT& rect, bool bWithFont)
{
    // For a child window the menu argument carries the control's identifier. No style is added
    // here, so dwStyle must contain WS_CHILD.
    HWND hStatic = CreateWindowExA(0, "STATIC", pszText, dwStyle, rect.left, rect.top, rect.right - rect.left,
                                   rect.bottom - rect.top, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)),
                                   GetModuleHandleA(nullptr), nullptr);
    // Without this the control answers WM_GETFONT with null and draws in the system font.
    if (bWithFont)
        ::SendMessageA(hStatic, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), FALSE);
    return hStatic;
}

void CTestParent::Bind(UINT nID, CWnd& control)
{
    CDataExchange dx(this, FALSE);
    DDX_Control(&dx, nID, control);
}

// Returns copies in order of arrival, so the result stays usable after ClearReceived or the
// parent's end.
std::vector<ReceivedMessage> CTestParent::Received(UINT message) const
{
    std::vector<ReceivedMessage> result;
    for (const ReceivedMessage& received : ReceivedList(m_hWnd))
        if (received.message == message)
            result.push_back(received);
    return result;
}

void CTestParent::ClearReceived()
{
    ReceivedList(m_hWnd).clear();
}

HFONT CTestParent::DialogFont() const
{
    return reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
}

// The loop tests its condition last, so 0 milliseconds still empties the queue once. The unsigned
// subtraction of tick counts stays right when GetTickCount wraps around to zero.
void PumpMessages(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    do
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // As the program's modal loop does: the window chain sees each message first.
            CWnd* pWnd = CWnd::FromHandlePermanent(msg.hwnd);
            // A message that the window's object consumes, as a tooltip or keyboard handler may,
            // must not be dispatched a second time.
            if (pWnd != nullptr && pWnd->PreTranslateMessage(&msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Sleeps until input arrives, at most 10 ms, instead of spinning through the remaining
        // time.
        if (milliseconds > 0)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
}

void PaintNow(HWND hWnd)
{
    // Nothing is invalidated here: only areas already marked for repainting are drawn, children
    // included.
    RedrawWindow(hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
}

// The smallest rectangle around the pixels that have the colour, or with bEqual false around those
// that differ from it. Right and bottom are exclusive: a single hit at (3, 5) gives {3, 5, 4, 6}.
RECT Pixels::Bounds(COLORREF colour, bool bEqual) const
{
    RECT bounds = {width, height, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((At(x, y) == colour) == bEqual)
            {
                bounds.left = std::min<LONG>(bounds.left, x);
                bounds.top = std::min<LONG>(bounds.top, y);
                bounds.right = std::max<LONG>(bounds.right, x + 1);
                bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
            }
    // A hit makes right at least 1, so 0 means that none was found; the inverted starting
    // rectangle is then replaced by an empty one.
    if (bounds.right == 0)
        SetRectEmpty(&bounds);
    return bounds;
}

int Pixels::Count(COLORREF colour) const
{
    int n = 0;
    for (COLORREF pixel : data)
        n += pixel == colour;
    return n;
}

Pixels CaptureClient(HWND hWnd)
{
    Pixels pixels;
    RECT client;
    GetClientRect(hWnd, &client);
    pixels.width = client.right;
    pixels.height = client.bottom;
    // A window without client area gives an empty capture, as no bitmap of that size can be made.
    if (pixels.width <= 0 || pixels.height <= 0)
        return pixels;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height;   // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    HDC hWindowDC = GetDC(hWnd);
    HDC hMemoryDC = CreateCompatibleDC(hWindowDC);
    HBITMAP hBitmap = CreateDIBSection(hWindowDC, &info, DIB_RGB_COLORS, &pBits, nullptr, 0);
    HGDIOBJ hOld = SelectObject(hMemoryDC, hBitmap);
    BitBlt(hMemoryDC, 0, 0, pixels.width, pixels.height, hWindowDC, 0, 0, SRCCOPY);
    // GDI may batch the copy, so it has to be completed before the bitmap's memory is read
    // directly.
    GdiFlush();
    const BYTE* pBytes = static_cast<const BYTE*>(pBits);
    pixels.data.resize(pixels.width * pixels.height);
    // Each pixel is stored as blue, green, red and an unused byte, hence the reversed indexes.
    // Rows of 32-bit pixels need no padding, so one running index covers the whole picture.
    for (size_t i = 0; i < pixels.data.size(); ++i)
        pixels.data[i] = RGB(pBytes[4 * i + 2], pBytes[4 * i + 1], pBytes[4 * i]);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(hMemoryDC, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hMemoryDC);
    ReleaseDC(hWnd, hWindowDC);
    return pixels;
}

void MoveMouseTo(int x, int y, DWORD pumpMs)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // Absolute mouse input runs from 0 to 65535 across the screen. On a screen 1024 pixels wide, x
    // = 0 maps to 0 and x = 1023 to 65535.
    input.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(input));
    if (pumpMs > 0)
        PumpMessages(pumpMs);
}

void MoveMouseToClientPoint(HWND hWnd, int x, int y, DWORD pumpMs)
{
    POINT point = {x, y};
    ClientToScreen(hWnd, &point);
    MoveMouseTo(point.x, point.y, pumpMs);
}

void ClickClientCentre(HWND hWnd)
{
    RECT client;
    GetClientRect(hWnd, &client);
    MoveMouseToClientPoint(hWnd, client.right / 2, client.bottom / 2);
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // Sent in one call so that no other input comes between press and release. Neither event has a
    // position, so both act where the mouse was just moved.
    SendInput(2, inputs, sizeof(INPUT));
    PumpMessages(100);
}

std::string WindowText(HWND hWnd)
{
    // Longer text is cut to 1023 characters.
    char szText[1024] = {};
    GetWindowTextA(hWnd, szText, sizeof(szText));
    return szText;
}

// All fields are zero when the window reports no font.
LOGFONT ReportedLogFont(HWND hWnd)
{
    LOGFONT lf = {};
    HGDIOBJ hFont = reinterpret_cast<HGDIOBJ>(::SendMessageA(hWnd, WM_GETFONT, 0, 0));
    if (hFont != nullptr)
        GetObjectA(hFont, sizeof(lf), &lf);
    return lf;
}

int CountGdiObjects()
{
    int nCount = static_cast<int>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    if (nCount > 0)
        return nCount;
    // Wine answers 0 above. Its table (PEB GdiSharedHandleTable, offset 0x94 on x86) has
    // 24-byte entries whose byte 14 is the object type, zero for a free entry.
    // The PEB is at fs:[0x30] (GCC 12 warns about the header's NtCurrentTeb).
    const BYTE* pPeb = nullptr;
    __asm__("movl %%fs:0x30, %0" : "=r"(pPeb));
    const BYTE* pTable = *reinterpret_cast<const BYTE* const*>(pPeb + 0x94);
    // Distinguishes "no table to read" from a real count.
    if (pTable == nullptr)
        return -1;
    MEMORY_BASIC_INFORMATION region;
    VirtualQuery(pTable, &region, sizeof(region));
    // The table's length is taken from the memory region it lies in, so 65536 bytes would give
    // 2730 whole entries. Free entries are skipped by their zero type.
    size_t nEntries = region.RegionSize / 24;
    for (size_t i = 0; i < nEntries; ++i)
        nCount += pTable[24 * i + 14] != 0;
    return nCount;
}

int CountUserObjects()
{
    int nCount = static_cast<int>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
    if (nCount > 0)
        return nCount;
    // Wine numbers its USER handles 0x20, 0x22, ... in their low word and takes a handle
    // of the low word alone for an object of this process.
    DWORD dwProcess = GetCurrentProcessId();
    // Every possible low word is tried in turn as a window, then a menu, then an icon or cursor,
    // and counted at most once.
    for (UINT_PTR nHandle = 0x20; nHandle <= 0xFFFF; nHandle += 2)
    {
        HWND hWnd = reinterpret_cast<HWND>(nHandle);
        DWORD dwOwner = 0;
        // Windows of other processes answer to IsWindow as well, so the owner is compared.
        if (IsWindow(hWnd) && GetWindowThreadProcessId(hWnd, &dwOwner) && dwOwner == dwProcess)
            ++nCount;
        else if (IsMenu(reinterpret_cast<HMENU>(nHandle)))
            ++nCount;
        else
        {
            ICONINFO info = {};
            if (GetIconInfo(reinterpret_cast<HICON>(nHandle), &info))
            {
                ++nCount;
                // GetIconInfo creates new bitmaps for its caller. Left undeleted, they would make
                // the count itself raise the number of GDI objects. A monochrome icon has no
                // colour bitmap.
                DeleteObject(info.hbmMask);
                if (info.hbmColor != nullptr)
                    DeleteObject(info.hbmColor);
            }
        }
    }
    return nCount;
}

}  // namespace controltests
