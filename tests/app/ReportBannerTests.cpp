// The second banner names the report's real place: the path the writer will use below
// the temporary folder, whole for a usual temporary folder, shortened in its middle when
// it is too long, always within the banner's two lines. The dialog runs in the test's own
// process, whose TMP and TEMP the cases set, as the writer's GetTempPathA follows them.
#include <gtest/gtest.h>

#include <string>

#include "ReportBanner.h"
#include "ShortenedPath.h"
#include "TolvaneTestDlg.h"

namespace {

const char kLead[] = "Information about the crash will be written to ";
const char kReportTail[] = "\\Pendrel\\Crash\\ErrorLog.txt";

struct ShownBanner {
    std::string text;
    int nLines = 0;       // lines the text takes, wrapped as the banner wraps it
    int cxWidest = 0;     // the widest of them, in pixels
    int cxLine = 0;       // what the banner shows of a line
};

ShownBanner g_shown;

BOOL CALLBACK FindDialog(HWND hWnd, LPARAM lParam)
{
    char szText[64] = {};
    GetWindowTextA(hWnd, szText, sizeof(szText) - 1);
    if (lstrcmpA(szText, "TolvaneTest v1.4") == 0) {
        *reinterpret_cast<HWND*>(lParam) = hWnd;
        return FALSE;
    }
    return TRUE;
}

// Inside the dialog's modal loop: the banner's text, measured in the banner's font (the
// dialog's, two units larger, not bold) against the part of the banner that the dialog
// shows, less the banner's 20-pixel left margin; then ends the dialog.
VOID CALLBACK ReadBannerAndClose(HWND, UINT, UINT_PTR nTimer, DWORD)
{
    HWND hDialog = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&hDialog));
    if (!hDialog)
        return;
    KillTimer(NULL, nTimer);
    HWND hBanner = GetDlgItem(hDialog, 1007);
    char szText[512] = {};
    GetWindowTextA(hBanner, szText, sizeof(szText) - 1);
    g_shown.text = szText;

    LOGFONT lf = {};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(hDialog, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    lf.lfHeight = lf.lfHeight > 0 ? lf.lfHeight + 2 : lf.lfHeight - 2;
    lf.lfWeight = FW_NORMAL;
    RECT rcBanner = {}, rcDialog = {};
    GetClientRect(hBanner, &rcBanner);
    GetClientRect(hDialog, &rcDialog);
    g_shown.cxLine = (rcBanner.right < rcDialog.right ? rcBanner.right : rcDialog.right) - 20;

    HDC hDC = GetDC(hBanner);
    HFONT hFont = CreateFontIndirectA(&lf);
    HGDIOBJ hOld = SelectObject(hDC, hFont);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(hDC, &metrics);
    RECT rcText = {0, 0, g_shown.cxLine, 0};
    DrawTextA(hDC, szText, -1, &rcText, DT_CALCRECT | DT_WORDBREAK);
    g_shown.nLines = rcText.bottom / metrics.tmHeight;
    g_shown.cxWidest = rcText.right;
    SelectObject(hDC, hOld);
    DeleteObject(hFont);
    ReleaseDC(hBanner, hDC);
    PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
}

// The test process's temporary folder for the life of the object.
class TempFolderOverride {
public:
    explicit TempFolderOverride(const std::string& folder)
    {
        GetEnvironmentVariableA("TMP", m_szTmp, sizeof(m_szTmp));
        GetEnvironmentVariableA("TEMP", m_szTemp, sizeof(m_szTemp));
        SetEnvironmentVariableA("TMP", folder.c_str());
        SetEnvironmentVariableA("TEMP", folder.c_str());
    }
    ~TempFolderOverride()
    {
        SetEnvironmentVariableA("TMP", m_szTmp[0] ? m_szTmp : NULL);
        SetEnvironmentVariableA("TEMP", m_szTemp[0] ? m_szTemp : NULL);
    }

private:
    char m_szTmp[MAX_PATH] = {};
    char m_szTemp[MAX_PATH] = {};
};

ShownBanner ShowDialogWithTempFolder(const std::string& folder)
{
    TempFolderOverride temp(folder);
    g_shown = ShownBanner();
    CTolvaneTestDlg dlg(NULL);
    SetTimer(NULL, 0, 200, ReadBannerAndClose);
    dlg.DoModal();
    return g_shown;
}

std::string UsualTempFolder()
{
    char szTemp[MAX_PATH] = {};
    GetTempPathA(sizeof(szTemp), szTemp);
    return szTemp;
}

}  // namespace

class ReportBanner : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        AfxInitialize(FALSE, _MFC_VER);
        static CWinApp app;
    }
};

TEST_F(ReportBanner, NamesTheWholeReportPathForUsualTemporaryFolders)
{
    const std::string kFolders[] = {
        UsualTempFolder(),
        "C:\\Users\\Administrator\\AppData\\Local\\Temp\\",
    };
    for (const std::string& folder : kFolders) {
        SCOPED_TRACE(folder);
        ShownBanner shown = ShowDialogWithTempFolder(folder);
        EXPECT_EQ(kLead + folder + "Pendrel\\Crash\\ErrorLog.txt", shown.text);
        EXPECT_LE(shown.nLines, 2);
        EXPECT_LE(shown.cxWidest, shown.cxLine);
    }
}

TEST_F(ReportBanner, ShortensALongPathInItsMiddleToFitTheTwoLines)
{
    // Windows XP's usual one, a folder without spaces, one whose names have spaces where
    // a line could wrap.
    const std::string kFolders[] = {
        "C:\\Documents and Settings\\Administrator\\Local Settings\\Temp\\",
        "C:\\Users\\Administrator\\AppData\\Local\\Temp\\" + std::string(60, 'x') + "\\",
        "C:\\Documents and Settings\\A Rather Long User Name\\Local Settings\\Temp\\Build Agent 7\\Work\\",
        "C:\\" + std::string(200, 'y') + "\\",
    };
    for (const std::string& folder : kFolders) {
        SCOPED_TRACE(folder);
        ShownBanner shown = ShowDialogWithTempFolder(folder);
        ASSERT_EQ(0u, shown.text.find(kLead)) << shown.text;
        std::string path = shown.text.substr(sizeof(kLead) - 1);
        std::string whole = folder + "Pendrel\\Crash\\ErrorLog.txt";
        EXPECT_NE(whole, path);
        EXPECT_TRUE(apptest::IsWholeOrShortenedInTheMiddle(path, whole));
        EXPECT_EQ(path.size() - (sizeof(kReportTail) - 1), path.rfind(kReportTail)) << path;
        EXPECT_EQ(2, shown.nLines);
        EXPECT_LE(shown.cxWidest, shown.cxLine);
    }
}

TEST_F(ReportBanner, SaysSoWhenTheTemporaryFolderIsTooDeepForAReport)
{
    // The folder fits into a path, the report below it does not: the writer writes nothing.
    std::string folder = "C:\\" + std::string(230, 'z') + "\\";
    ShownBanner shown = ShowDialogWithTempFolder(folder);
    EXPECT_EQ("No crash report can be written: the temporary folder's path is too long.", shown.text);
    EXPECT_LE(shown.nLines, 2);
}

TEST(ShortenPathInMiddle, DropsFromTheMiddleKeepingTheDriveAndTheLastThreeNames)
{
    const char kPath[] = "C:\\abcdefgh\\Pendrel\\Crash\\ErrorLog.txt";
    struct Case {
        const char* path;
        int nDrop;
        const char* shown;
    } const kCases[] = {
        {kPath, 0, kPath},
        {kPath, 1, "C:\\abcd...fgh\\Pendrel\\Crash\\ErrorLog.txt"},
        {kPath, 2, "C:\\abc...fgh\\Pendrel\\Crash\\ErrorLog.txt"},
        {kPath, 8, "C:\\...\\Pendrel\\Crash\\ErrorLog.txt"},
        {kPath, 9, ""},
        {"C:\\Pendrel\\Crash\\ErrorLog.txt", 1, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.path) + " less " + std::to_string(c.nDrop));
        EXPECT_STREQ(c.shown, ShortenPathInMiddle(c.path, c.nDrop));
    }
}
