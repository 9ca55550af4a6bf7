#include "DialogUnits.h"

#include <vector>

namespace apptest {
namespace {

INT_PTR CALLBACK NoHandling(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

void AppendWords(std::vector<WORD>& words, const wchar_t* psz)
{
    do
        words.push_back(*psz);
    while (*psz++);
}

}  // namespace

ReferenceDialog::ReferenceDialog()
{
    // A plain template: header, no menu, no class, empty caption, then the font.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD));
    DLGTEMPLATE* pHeader = reinterpret_cast<DLGTEMPLATE*>(words.data());
    pHeader->style = WS_POPUP | DS_SETFONT;
    pHeader->cx = 100;
    pHeader->cy = 100;
    words.push_back(0);
    words.push_back(0);
    words.push_back(0);
    words.push_back(8);
    AppendWords(words, L"MS Sans Serif");
    pHeader = reinterpret_cast<DLGTEMPLATE*>(words.data());
    m_hWnd = CreateDialogIndirectParamA(GetModuleHandleA(NULL), pHeader, NULL, NoHandling, 0);
}

ReferenceDialog::~ReferenceDialog()
{
    if (m_hWnd)
        DestroyWindow(m_hWnd);
}

RECT ReferenceDialog::ToPixels(int x, int y, int cx, int cy) const
{
    // As the dialog manager places a control: position and size converted each on its own.
    RECT rc = {x, y, cx, cy};
    MapDialogRect(m_hWnd, &rc);
    RECT rcPixels = {rc.left, rc.top, rc.left + rc.right, rc.top + rc.bottom};
    return rcPixels;
}

LOGFONT ReferenceDialog::DialogFont() const
{
    LOGFONT lf = {};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(m_hWnd, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    return lf;
}

}  // namespace apptest
