// Dialog units to pixels as the program's dialogs convert them: a dialog of the test's
// own with the templates' font, "MS Sans Serif" 8 points.
#pragma once

#include <windows.h>

namespace apptest {

class ReferenceDialog {
public:
    ReferenceDialog();
    ~ReferenceDialog();
    ReferenceDialog(const ReferenceDialog&) = delete;
    ReferenceDialog& operator=(const ReferenceDialog&) = delete;

    // The rectangle x, y, cx, cy (dialog units) in pixels.
    RECT ToPixels(int x, int y, int cx, int cy) const;
    // The LOGFONT of the font the dialog gave its controls.
    LOGFONT DialogFont() const;

private:
    HWND m_hWnd;
};

}  // namespace apptest
