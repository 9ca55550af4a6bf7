// The report's buffered output against a real file, and the path helpers.
#include "CrashFolder.h"
#include "PathText.h"
#include "ReportOutput.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

// A fresh report file, read back through a second handle between output calls.
class ReportOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = MakeFreshFolder("report-output");
        m_path = m_folder + "\\ErrorLog.txt";
        // Sharing for reading lets FileText open the file while this handle is still writing.
        m_hFile = CreateFileA(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, m_hFile);
    }

    // The handle must be closed before the folder is removed, because it was opened without delete
    // sharing.
    void TearDown() override
    {
        ReportFlush(m_hFile);  // leaves the process-wide buffer empty for the next test
        CloseHandle(m_hFile);
        RemoveFolderTree(m_folder);
    }

    std::string FileText() const { return ReadWholeFile(m_path); }

    // Fills the buffer with nCount characters of ch, in pieces of at most 1000.
    void PrintRun(char ch, int nCount, std::string& expected)
    {
        // Pieces of 1000 stay below the 1023-character limit of one call, so nothing is cut. A run
        // of 7167 becomes seven pieces of 1000 and one of 167.
        while (nCount > 0) {
            int nPiece = nCount < 1000 ? nCount : 1000;
            std::string piece(nPiece, ch);
            EXPECT_EQ(nPiece, ReportPrintf(m_hFile, "%s", piece.c_str()));
            expected += piece;
            nCount -= nPiece;
        }
    }

    std::string m_folder;
    std::string m_path;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
};

}  // namespace

// The size check comes before formatting and looks at what is already waiting, not at what the new
// piece would add. That is why the buffer can reach 7169 characters before anything is written.
TEST_F(ReportOutput, AtExactly7168NothingIsWrittenAndAt7169TheBufferGoesOut)
{
    std::string expected;
    PrintRun('a', 7167, expected);
    EXPECT_EQ(1, ReportPrintf(m_hFile, "b"));  // 7168 now: not above the threshold
    expected += "b";
    EXPECT_EQ("", FileText());

    EXPECT_EQ(1, ReportPrintf(m_hFile, "c"));  // formatted at 7168 without a write first
    expected += "c";
    EXPECT_EQ("", FileText());

    EXPECT_EQ(1, ReportPrintf(m_hFile, "d"));  // 7169 waiting: they go out, then "d" at 0
    EXPECT_EQ(expected, FileText());
    EXPECT_EQ(7169u, FileText().size());

    ReportFlush(m_hFile);
    EXPECT_EQ(expected + "d", FileText());
}

// One line covers the conversions: %08x pads 0x1f to 0000001f, %-4d pads 7 on the right to four
// characters, and %% gives a single percent sign.
TEST_F(ReportOutput, SecondFlushWritesNothing)
{
    ReportPrintf(m_hFile, "%s %d %x %08x %-4d| %c %%\r\n", "text", -12, 0xABCDu, 0x1f, 7, 'z');
    ReportFlush(m_hFile);
    const std::string once = "text -12 abcd 0000001f 7   | z %\r\n";
    EXPECT_EQ(once, FileText());
    ReportFlush(m_hFile);
    EXPECT_EQ(once, FileText());
}

TEST_F(ReportOutput, ShortReportReachesTheFileInOneWriteAtTheFlush)
{
    std::string expected;
    for (int i = 0; i < 400; ++i) {
        ReportPrintf(m_hFile, "line %03d\r\n", i);  // 10 chars each: 4000 in all
        // The expected line is formatted separately with wsprintfA, so a formatting error in
        // ReportPrintf cannot hide in both sides of the comparison.
        char szLine[16];
        wsprintfA(szLine, "line %03d\r\n", i);
        expected += szLine;
        ASSERT_EQ("", FileText()) << "written early at line " << i;
    }
    ReportFlush(m_hFile);
    EXPECT_EQ(expected, FileText());
}

TEST_F(ReportOutput, PieceLongerThan1023CharsIsCut)
{
    std::string longText(2000, 'x');
    EXPECT_EQ(1023, ReportPrintf(m_hFile, "%s", longText.c_str()));
    // Starts 977 characters in, leaving exactly 1023: the longest piece that passes whole.
    // Together with the cut piece before it that makes 2046 x's, and the y shows that output
    // continues directly after them.
    EXPECT_EQ(1023, ReportPrintf(m_hFile, "%s", longText.c_str() + 2000 - 1023));
    EXPECT_EQ(1, ReportPrintf(m_hFile, "y"));
    ReportFlush(m_hFile);
    EXPECT_EQ(std::string(2046, 'x') + "y", FileText());
}

TEST(PathHelpers, FindLastCharAndFileNamePart)
{
    struct Case {
        const char* pszText;
        char ch;
        int nExpectedOffset;  // -1: null
        const char* pszFileName;
    };
    // Searching for the NUL character finds the terminator, as strrchr does, so "abc" gives offset
    // 3 and the empty string offset 0. A path that ends in a backslash has an empty file name, not
    // a missing one.
    const Case cases[] = {
        {"C:\\dir\\app.exe", '\\', 6, "app.exe"},
        {"app.exe", '\\', -1, "app.exe"},
        {"C:\\dir\\", '\\', 6, ""},
        {"\\root", '\\', 0, "root"},
        {"", '\\', -1, ""},
        {"my.tool.exe", '.', 7, "my.tool.exe"},
        {"abc", '\0', 3, "abc"},
        {"", '\0', 0, ""},
    };
    for (const Case& c : cases) {
        // A NUL put into the trace string would not be readable, so it is spelled out.
        SCOPED_TRACE(std::string("\"") + c.pszText + "\" '" + (c.ch ? std::string(1, c.ch) : "NUL") + "'");
        const char* pFound = FindLastChar(c.pszText, c.ch);
        if (c.nExpectedOffset < 0)
            EXPECT_EQ(nullptr, pFound);
        else
            EXPECT_EQ(c.pszText + c.nExpectedOffset, pFound);
        const char* pName = GetFileNamePart(c.pszText);
        EXPECT_STREQ(c.pszFileName, pName);
        // The name must point into the given path rather than to a copy; pointing at the
        // terminator is allowed and happens for C:\dir\.
        EXPECT_TRUE(pName >= c.pszText && pName <= c.pszText + lstrlenA(c.pszText)) << "not inside the path";
    }
}

TEST(PathHelpers, AppendTextStopsAtTheBufferSize)
{
    char szBuffer[8] = "abc";
    EXPECT_TRUE(AppendText(szBuffer, sizeof(szBuffer), "defg"));  // 7 chars and the NUL
    EXPECT_STREQ("abcdefg", szBuffer);
    // The buffer is full, so a refused append must leave the text as it was, with no partial copy
    // and the terminator intact.
    EXPECT_FALSE(AppendText(szBuffer, sizeof(szBuffer), "h"));
    EXPECT_STREQ("abcdefg", szBuffer);
    // Appending nothing needs no room, so it succeeds even on a full buffer.
    EXPECT_TRUE(AppendText(szBuffer, sizeof(szBuffer), ""));
}

namespace {

// Sets TMP and TEMP of this process for one test, as the platform's temporary path follows them.
class TempVariables {
public:
    // GetTempPathA looks at TMP before TEMP; setting both keeps the result independent of which
    // one is consulted.
    explicit TempVariables(const std::string& value)
    {
        GetEnvironmentVariableA("TMP", m_szTmp, sizeof(m_szTmp));
        GetEnvironmentVariableA("TEMP", m_szTemp, sizeof(m_szTemp));
        SetEnvironmentVariableA("TMP", value.c_str());
        SetEnvironmentVariableA("TEMP", value.c_str());
    }
    // Runs on every way out of the test, including the early return of a failed ASSERT, so later
    // tests do not inherit the changed values.
    ~TempVariables()
    {
        SetEnvironmentVariableA("TMP", m_szTmp);
        SetEnvironmentVariableA("TEMP", m_szTemp);
    }
    // A copy would restore the variables a second time, when it is destroyed.
    TempVariables(const TempVariables&) = delete;
    TempVariables& operator=(const TempVariables&) = delete;

private:
    char m_szTmp[MAX_PATH] = {};
    char m_szTemp[MAX_PATH] = {};
};

}  // namespace

TEST(CrashFolder, IsTheTemporaryPathWithPendrel)
{
    TempVariables temp("C:\\somewhere\\temp");
    char szFolder[MAX_PATH];
    // Filled with x so that the zero bytes checked below must come from GetCrashFolder.
    memset(szFolder, 'x', sizeof(szFolder));
    ASSERT_TRUE(GetCrashFolder(szFolder, MAX_PATH));
    EXPECT_STREQ("C:\\somewhere\\temp\\Pendrel\\", szFolder);
    // Starts at the terminator and runs to the end: the whole rest of the buffer must be zero, not
    // just the byte after the text.
    for (int i = lstrlenA(szFolder); i < MAX_PATH; ++i)
        ASSERT_EQ('\0', szFolder[i]) << "byte " << i << " not cleared";
}

TEST(CrashFolder, TooDeepForTheBufferGivesFalseAndAnEmptyBuffer)
{
    struct Case {
        int nTempLength;  // of the TMP value, without the backslash GetTempPathA adds
        BOOL bFits;
    };
    // The temporary path gets a backslash; "Pendrel\" and the terminator need 9 more.
    const Case cases[] = {{250, TRUE}, {251, FALSE}, {258, FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nTempLength);
        // The drive prefix takes three characters, so the whole value has nTempLength.
        std::string temp = "C:\\" + std::string(c.nTempLength - 3, 'd');
        TempVariables variables(temp);
        char szFolder[MAX_PATH];
        memset(szFolder, 'x', sizeof(szFolder));
        EXPECT_EQ(c.bFits, GetCrashFolder(szFolder, MAX_PATH));
        if (c.bFits) {
            EXPECT_EQ(temp + "\\Pendrel\\", szFolder);
        } else {
            // A failed call must leave no partial path behind that a caller could mistake for a
            // folder.
            for (int i = 0; i < MAX_PATH; ++i)
                ASSERT_EQ('\0', szFolder[i]) << "byte " << i;
        }
    }
}

TEST(CrashFolder, TemporaryPathUnobtainableGivesPendrelAtTheRoot)
{
    // Wine gives up a temporary path longer than 258 chars with 0.
    TempVariables variables("C:\\" + std::string(300, 'd'));
    char szProbe[MAX_PATH];
    // The fallback can be tested only where GetTempPathA really fails for this value, so the
    // platform is asked first.
    if (GetTempPathA(MAX_PATH, szProbe) != 0)
        GTEST_SKIP() << "this platform reports the temporary path";
    char szFolder[MAX_PATH];
    memset(szFolder, 'x', sizeof(szFolder));
    EXPECT_TRUE(GetCrashFolder(szFolder, MAX_PATH));
    // Without a drive letter the path is relative to the root of the current drive.
    EXPECT_STREQ("\\Pendrel\\", szFolder);
}

TEST(CrashFolder, FilePathsAreBelowCrashAndNeverCut)
{
    struct Case {
        int nTempLength;  // of the TMP value, without the backslash GetTempPathA adds
        BOOL bSubfolderFits;
        BOOL bReportFits;
    };
    // "\Pendrel\Crash" is 14 more, "\ErrorLog.txt" 13 more, and the terminator one.
    const Case cases[] = {{40, TRUE, TRUE}, {232, TRUE, TRUE}, {233, TRUE, FALSE}, {245, TRUE, FALSE},
                          {246, FALSE, FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nTempLength);
        std::string temp = "C:\\" + std::string(c.nTempLength - 3, 'd');
        TempVariables variables(temp);
        char szSubfolder[MAX_PATH];
        char szReport[MAX_PATH];
        // The report buffer is filled because its clearing on failure is checked below; the
        // subfolder's buffer is read only after success.
        memset(szReport, 'x', sizeof(szReport));
        EXPECT_EQ(c.bSubfolderFits, GetCrashSubfolder(szSubfolder, MAX_PATH));
        EXPECT_EQ(c.bReportFits, GetCrashFilePath(szReport, MAX_PATH, kReportFileName));
        if (c.bSubfolderFits) {
            EXPECT_EQ(temp + "\\Pendrel\\Crash", szSubfolder);
        }
        if (c.bReportFits) {
            EXPECT_EQ(temp + "\\Pendrel\\Crash\\ErrorLog.txt", szReport);
        } else {
            for (int i = 0; i < MAX_PATH; ++i)
                ASSERT_EQ('\0', szReport[i]) << "byte " << i;
        }
    }
}
