// The main dialog: two banners, five crash buttons and the About entry of the system menu.
#pragma once

#include "afxwin.h"
#include "CrashMarker.h"
#include "Venlow.h"
#include "resource.h"

class CTolvaneTestDlg : public CDialog
{
public:
    explicit CTolvaneTestDlg(CWnd* pParent = NULL);
    virtual ~CTolvaneTestDlg();

    enum { IDD = IDD_TOLVANETEST_DIALOG };

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual BOOL OnInitDialog();

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    // The crash buttons, IDC_CRASH_FIRST to IDC_CRASH_LAST.
    CRASH_CHAIN_FRAME afx_msg void OnCrashButton(UINT nID);
    DECLARE_MESSAGE_MAP()

private:
    // The rest of the crash chain: each a frame of its own with its own marker.
    CRASH_CHAIN_FRAME void RelayCrash(int nCode);
    CRASH_CHAIN_FRAME void CallCauseCrash(int nCode);

    CVenlow m_InstructionBanner;
    CVenlow m_LogFileBanner;
    HICON m_hIcon;  // shared icon resource: not destroyed here
};
