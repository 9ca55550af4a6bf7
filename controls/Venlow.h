// CVenlow: a static text control that paints itself in its own colours, font and
// margins, or shows an icon centred in its place. Attached to a dialog's static
// control by subclassing (DDX_Control); the static's own drawing never runs.
#pragma once

#include "afxwin.h"

class CVenlow : public CStatic
{
public:
    CVenlow();
    virtual ~CVenlow();

protected:
    CFont m_fontLabel;        // owned; created at attachment, rebuilt by the font setters
    COLORREF m_crForeground;
    COLORREF m_crFill;
    CBrush* m_pFillBrush;     // owned (heap); set from construction to destruction
    BOOL m_bBoldFace;

public:
    // Attributes. The owner writes these directly; they take effect at the next paint.
    int m_nLeftMargin;     // pixels added to the left edge of the text rectangle
    int m_nTopMargin;      // pixels added to the top edge of the text rectangle
    HICON m_hLabelIcon;    // drawn instead of the text when set; not owned

    // Operations. A non-zero bRedraw repaints the control at once.
    void SetForegroundColor(COLORREF crText, BOOL bRedraw);
    void SetFillColor(COLORREF crFill, BOOL bRedraw);
    // Rebuilds the font from the one the window reports, at the new weight.
    void SetBoldFace(BOOL bBold, BOOL bRedraw);
    // Builds the label font from a copy of *pLogFont at the weight the bold flag gives.
    void SetLogFont(const LOGFONT* pLogFont, BOOL bRedraw);

protected:
    // Overridables
    virtual void PreSubclassWindow() override;

    void Redraw(BOOL bRedraw);

    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
