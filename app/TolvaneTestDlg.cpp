#include "TolvaneTestDlg.h"

#include <algorithm>
#include <malloc.h>
#include <string.h>

#include "AboutDlg.h"
#include "CauseCrash.h"
#include "IconPlacement.h"
#include "ReportBanner.h"

namespace {
const COLORREF kBannerText = 0x00FF0000;  // blue
const COLORREF kBannerFill = 0x00FFFFFF;  // white
const int kBannerLeftMargin = 20;
const int kBannerTopMargin = 8;
}  // namespace

CTolvaneTestDlg::CTolvaneTestDlg(CWnd* pParent)
    : CDialog(CTolvaneTestDlg::IDD, pParent)
{
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CTolvaneTestDlg::~CTolvaneTestDlg()
{
}

void CTolvaneTestDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_INSTRUCTION_BANNER, m_InstructionBanner);
    DDX_Control(pDX, IDC_LOGFILE_BANNER, m_LogFileBanner);
}

BEGIN_MESSAGE_MAP(CTolvaneTestDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_COMMAND_RANGE(IDC_CRASH_FIRST, IDC_CRASH_LAST, &CTolvaneTestDlg::OnCrashButton)
END_MESSAGE_MAP()

BOOL CTolvaneTestDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    CMenu* pSysMenu = GetSystemMenu(FALSE);
    if (pSysMenu != NULL)
    {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty())
        {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    // Both banners use the dialog's font, two units larger whichever way its height counts
    // (a negative height is a character height, a positive one a cell height).
    LOGFONT lf;
    memset(&lf, 0, sizeof(lf));
    HFONT hDialogFont = reinterpret_cast<HFONT>(m_InstructionBanner.SendMessage(WM_GETFONT));
    ::GetObject(hDialogFont, sizeof(lf), &lf);
    if (lf.lfHeight > 0)
        lf.lfHeight += 2;
    else
        lf.lfHeight -= 2;

    // The bold flag goes first: SetLogFont applies it to the font it builds.
    m_InstructionBanner.SetForegroundColor(kBannerText, FALSE);
    m_InstructionBanner.SetFillColor(kBannerFill, FALSE);
    m_InstructionBanner.SetBoldFace(TRUE, FALSE);
    m_InstructionBanner.SetLogFont(&lf, FALSE);
    m_InstructionBanner.m_nLeftMargin = kBannerLeftMargin;
    m_InstructionBanner.m_nTopMargin = kBannerTopMargin;
    m_InstructionBanner.SetWindowText("Click on a button to cause this program to crash.  ");

    // The report's path, measured in the banner's own font (not bold) against the part
    // of the banner that shows: it reaches one unit past the dialog's edge.
    LOGFONT lfLogFile = lf;
    lfLogFile.lfWeight = FW_NORMAL;
    CFont fontLogFile;
    fontLogFile.CreateFontIndirect(&lfLogFile);
    CRect rcBanner;
    m_LogFileBanner.GetClientRect(&rcBanner);
    CRect rcDialog;
    GetClientRect(&rcDialog);
    int cxLine = std::min(rcBanner.Width(), rcDialog.Width()) - kBannerLeftMargin;
    CDC* pDC = m_LogFileBanner.GetDC();
    CFont* pOldFont = pDC->SelectObject(&fontLogFile);
    CString strLogFile = ReportBannerText(pDC, cxLine);
    pDC->SelectObject(pOldFont);
    m_LogFileBanner.ReleaseDC(pDC);
    m_LogFileBanner.SetForegroundColor(kBannerText, FALSE);
    m_LogFileBanner.SetFillColor(kBannerFill, FALSE);
    m_LogFileBanner.SetLogFont(&lf, FALSE);
    m_LogFileBanner.m_nLeftMargin = kBannerLeftMargin;
    m_LogFileBanner.m_nTopMargin = kBannerTopMargin;
    m_LogFileBanner.SetWindowText(strLogFile);

    return TRUE;
}

void CTolvaneTestDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX)
    {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    }
    else
    {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CTolvaneTestDlg::OnPaint()
{
    if (IsIconic())
    {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

        int cxIcon = GetSystemMetrics(SM_CXICON);
        int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        POINT pt = MinimizedIconOrigin(rect.Width(), rect.Height(), cxIcon, cyIcon);
        dc.DrawIcon(pt.x, pt.y, m_hIcon);
    }
    else
    {
        CDialog::OnPaint();
    }
}

HCURSOR CTolvaneTestDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

// The crash chain. Each frame stores its marker in its own block before the next call,
// so the report's stack dump shows which frames were active at the fault.
CRASH_CHAIN_FRAME void CTolvaneTestDlg::OnCrashButton(UINT nID)
{
    PlaceStackMarker(static_cast<volatile char*>(_alloca(8)), "0002AAAA");
    RelayCrash(static_cast<int>(nID) - IDC_CRASH_FIRST);
}

CRASH_CHAIN_FRAME void CTolvaneTestDlg::RelayCrash(int nCode)
{
    PlaceStackMarker(static_cast<volatile char*>(_alloca(8)), "0002AAAB");
    CallCauseCrash(nCode);
}

CRASH_CHAIN_FRAME void CTolvaneTestDlg::CallCauseCrash(int nCode)
{
    PlaceStackMarker(static_cast<volatile char*>(_alloca(8)), "0002AAAC");
    CauseCrash(nCode);
}
