// The real Tolvane.exe under Wine: started as the crash writer starts it, on crash
// folders that each test lays out in a temporary folder of its own, its window read
// back by control id.
#include <gtest/gtest.h>

#include <string>

#include "CrashFilePaths.h"
#include "FolderSnapshot.h"
#include "HostileFiles.h"
#include "StoreContents.h"
#include "ReporterWindow.h"
#include "TestFiles.h"
#include "TolvaneIds.h"

namespace {

// The header as the crash writer lays it out, then the report's next lines.
const char kCauseLine[] = "TolvaneTest caused an Access Violation (0xc0000005) ";
const char kModuleLine[] = "in module TolvaneTest.exe at 0023:00401a2c.";
// The writer's last line: a report without it was cut short.
const char kEndMarker[] = "\r\n===== [end of Crash\\ErrorLog.txt] =====\r\n";
const std::string kReport = std::string(kCauseLine) + "\r\n" + kModuleLine + "\r\n\r\n"
                            + "Exception handler called in ExceptionAttacher - AfxWinMain.\r\n" + kEndMarker;
const std::string kDump = std::string("MDMP\x93\xa7\0\0", 8) + std::string(1024, '\x01');

const char kUnnamed[] = "A program has crashed, but Tolvane was not told which one.";
const char kNamed[] = "TolvaneTest.exe has crashed.";
const char kNoReport[] = "No crash report was found at the path below.";
const char kUnreadable[] =
    "The crash report is there but could not be read; another program may be holding it open.";
const char kEmptyReport[] = "The crash report is empty.";
const char kGarbled[] =
    "The crash report does not start with the usual header lines; open it to see what it holds.";
const char kDumpMissing[] = "The memory dump is missing.";
const char kDumpEmpty[] = "The memory dump is empty.";
const char kPathTooLong[] = "The temporary folder's path is too long to hold a crash report.";
const char kCut[] = "The crash report was cut short (it has no end marker): it is kept and sent as it is, marked as cut.";

// A temporary folder for one Tolvane run, removed afterwards.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag) : m_path(testsupport::MakeFreshFolder(tag)) {}
    // Locals are destroyed in reverse order, so a test declares its TempFolder before its
    // ReporterWindow: the folder is then removed only after the window object is gone.
    ~TempFolder() { testsupport::RemoveFolderTree(m_path); }
    // A copy would hold the same path, and the first of the two to be destroyed would remove the
    // folder under the other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // This and the two paths below are only worked out from the temporary folder's path; nothing
    // need exist there until LayOut has run.
    std::string CrashFolder() const { return testsupport::CrashFolderBelow(m_path); }
    std::string ReportPath() const { return CrashFolder() + "\\ErrorLog.txt"; }
    std::string DumpPath() const { return CrashFolder() + "\\Crash.dmp"; }

    // A null pointer leaves that file out, while a pointer to an empty string writes a file of no
    // bytes; the tests expect a different sentence for each. The ASSERT macros need a void
    // function, and a failure here returns from LayOut only, not from the calling test.
    void LayOut(const std::string* pReport, const std::string* pDump) const
    {
        ASSERT_TRUE(testsupport::CreateFolderPath(CrashFolder()));
        if (pReport) {
            ASSERT_TRUE(testsupport::WriteWholeFile(ReportPath(), *pReport));
        }
        if (pDump) {
            ASSERT_TRUE(testsupport::WriteWholeFile(DumpPath(), *pDump));
        }
    }

private:
    std::string m_path;
};

// Closes the window as the user would and checks the clean end: exit code 0 and the
// temporary folder exactly as before, but for the store.
void CloseAndCheckOnlyTheStoreWritten(ReporterWindow* pWindow, const TempFolder& temp,
                                      const FolderSnapshot& before)
{
    // A value other than 0 to begin with, so a Close that reported success without filling in the
    // exit code would still fail the next check.
    DWORD dwExitCode = 0xDEAD;
    ASSERT_TRUE(pWindow->Close(&dwExitCode));
    EXPECT_EQ(0u, dwExitCode);
    // The store is taken out of both snapshots, so the check also holds when the folder already
    // had a store or when several runs share one snapshot. The second snapshot comes after Close
    // so that it includes what Tolvane writes while ending.
    EXPECT_TRUE(WithoutStore(before) == WithoutStore(TakeFolderSnapshot(temp.Path())))
        << "the reporter changed its temporary folder outside its store";
}

// Where the window shows the report and the dump: the copies in the store.
std::string StoredReport(const TempFolder& temp)
{
    // An empty answer becomes a text that no window shows, so a comparison against it fails with a
    // readable reason instead of matching a bare "\ErrorLog.txt".
    std::string folder = OnlyStoredCrash(temp.Path());
    return folder.empty() ? "(no stored crash)" : folder + "\\ErrorLog.txt";
}

std::string StoredDump(const TempFolder& temp)
{
    std::string folder = OnlyStoredCrash(temp.Path());
    return folder.empty() ? "(no stored crash)" : folder + "\\Crash.dmp";
}

// Bytes that look random but are the same in each run, so a failure can be repeated. The unsigned
// state wraps at 32 bits, which is well defined, and bits 16 to 23 are used because the low bits
// of such a generator repeat quickly. The first state is 3554416254, which gives the byte 0xDC.
std::string Junk(size_t nSize)
{
    std::string data(nSize, '\0');
    unsigned int nState = 12345;
    for (char& ch : data) {
        nState = nState * 1103515245 + 12345;
        ch = char(nState >> 16);
    }
    return data;
}

std::string HugeReport()
{
    std::string report = kReport;
    while (report.size() < 8 * 1024 * 1024)
        report += "0012ff00: 41 41 41 41 30 30 30 32 00 00 00 00 00 00 00 00 AAAA0002........\r\n";
    return report + kEndMarker;
}

// The plain good case: both files present and a quoted name. Every note has to be empty, and the
// stored copies have to match the originals byte for byte.
TEST(TolvaneWindow, ShowsTheCrashedProgramHeaderLinesAndPaths)
{
    TempFolder temp("tolvane-window");
    temp.LayOut(&kReport, &kDump);
    // Taken before Start, since Tolvane writes its store while it is running; a later snapshot
    // could already hold a stray change and hide it.
    FolderSnapshot before = TakeFolderSnapshot(temp.Path());

    ReporterWindow window;
    // As the crash writer starts it: a space, then the file name in double quotes.
    ASSERT_TRUE(window.Start(" \"TolvaneTest.exe\"", temp.Path()));
    EXPECT_EQ(kNamed, window.Text(IDC_PROGRAM));
    EXPECT_EQ(kCauseLine, window.Text(IDC_CAUSE_LINE));
    EXPECT_EQ(kModuleLine, window.Text(IDC_MODULE_LINE));
    EXPECT_EQ("", window.Text(IDC_REPORT_NOTE));
    // The window shows the copies that it keeps in its store, the crash's own files at once free.
    EXPECT_EQ(StoredReport(temp), window.Text(IDC_REPORT_PATH));
    EXPECT_EQ(StoredDump(temp), window.Text(IDC_DUMP_PATH));
    EXPECT_EQ(kReport, testsupport::ReadWholeFile(StoredReport(temp)));
    EXPECT_EQ(kDump, testsupport::ReadWholeFile(StoredDump(temp)));
    EXPECT_EQ("", window.Text(IDC_DUMP_NOTE));
    EXPECT_EQ("", window.Text(IDC_ACTION_NOTE));
    EXPECT_TRUE(window.IsEnabled(IDC_OPEN_REPORT));
    EXPECT_TRUE(window.IsEnabled(IDC_OPEN_FOLDER));
    CloseAndCheckOnlyTheStoreWritten(&window, temp, before);
}

TEST(TolvaneWindow, ButtonsOpenTheReportAndTheCrashFolder)
{
    TempFolder temp("tolvane-buttons");
    temp.LayOut(&kReport, &kDump);
    FolderSnapshot before = TakeFolderSnapshot(temp.Path());

    ReporterWindow window;
    ASSERT_TRUE(window.Start(" \"TolvaneTest.exe\"", temp.Path()));

    window.Click(IDC_OPEN_REPORT);
    // Notepad, whether through the registration for .txt or as the fallback.
    HWND hwndViewer = WaitForTopLevelWindow(0, "Notepad", "ErrorLog.txt", 30000);
    // Fatal, because the steps below need a real window handle.
    ASSERT_TRUE(hwndViewer != NULL) << "no text viewer showed the report";
    EXPECT_EQ("", window.Text(IDC_ACTION_NOTE));
    // The viewer has to be gone before the test goes on, so that it does not outlive the test or
    // still hold the report when the temporary folder is removed.
    EXPECT_TRUE(CloseWindowAndWaitForItsProcess(hwndViewer, 20000));

    window.Click(IDC_OPEN_FOLDER);
    // Wine's explorer names its folder windows after the folder's last part.
    HWND hwndFolder = WaitForTopLevelWindow(0, "ExplorerWClass", "Crash", 30000);
    ASSERT_TRUE(hwndFolder != NULL) << "no shell window showed the crash folder";
    EXPECT_EQ("", window.Text(IDC_ACTION_NOTE));
    EXPECT_TRUE(CloseWindowAndWaitForItsProcess(hwndFolder, 20000));

    CloseAndCheckOnlyTheStoreWritten(&window, temp, before);
}

enum Hold { kHoldNothing, kHoldReportUnshared };

// One row of the table: first what Tolvane is given, then what each control must show. The row
// holds only pointers, so the strings behind them must live as long as the table does.
struct BadInputCase {
    const char* pszName;
    // Passed on as it stands, so the blank before the name is part of the text.
    const char* pszArguments;
    const std::string* pReport;  // null: no ErrorLog.txt
    const std::string* pDump;    // null: no Crash.dmp
    bool bCrashFolder;           // false: not even the folders exist
    Hold hold;
    const char* pszProgram;
    const char* pszCauseLine;
    const char* pszModuleLine;
    const char* pszReportNote;
    const char* pszDumpNote;
    bool bOpenReport;
    bool bOpenFolder;
    // Last and with a default, so that only the row that needs it has to name it; the other rows
    // get 0, which means the report stays as LayOut wrote it.
    ULONGLONG nExtendReportTo = 0;  // the report made this long without writing the rest
};

TEST(TolvaneWindow, EachBadInputGetsItsSentenceAndClosesCleanly)
{
    const std::string empty;
    const std::string huge = HugeReport();
    const std::string hugeWithoutLineEnds(6 * 1024 * 1024, 'A');
    const std::string junk = Junk(64 * 1024);
    const std::string noHeader = "Something else entirely\r\nwritten here\r\n";
    const std::string firstLineOnly = std::string(kCauseLine) + "\r\nin the module list\r\n";
    const std::string controlCharacters =
        std::string("Tolvane\x01Test caused an Access Violation (0xc0000005) \r\nin module Tolvane\x7fTest.exe at 0023:00401a2c.\r\n") +
        kEndMarker;
    const std::string lineFeedsOnly = std::string(kCauseLine) + "\n" + kModuleLine + "\n" + kEndMarker;
    const char* pszQuoted = " \"TolvaneTest.exe\"";
    const std::string longCauseLine = std::string(900, 'n') + (kCauseLine + 11);
    const std::string longFirstLine = longCauseLine + "\r\n" + kModuleLine + "\r\n" + kEndMarker;
    const std::string nulBytes = std::string("Tolvane\0Test caused an Access Violation (0xc0000005) \r\n", 55) +
                                 kModuleLine + std::string("\r\n\0\0\0\r\n", 7) + kEndMarker;

    const BadInputCase cases[] = {
        {"no argument", "", &kReport, &kDump, true, kHoldNothing,
         kUnnamed, kCauseLine, kModuleLine, "", "", true, true},
        {"no report and no crash folder", pszQuoted, nullptr, nullptr, false, kHoldNothing,
         kNamed, "", "", kNoReport, kDumpMissing, false, false},
        {"no report in the crash folder", pszQuoted, nullptr, &kDump, true, kHoldNothing,
         kNamed, "", "", kNoReport, "", false, true},
        {"report held open without sharing", pszQuoted, &kReport, &kDump, true, kHoldReportUnshared,
         kNamed, "", "", kUnreadable, "", true, true},
        {"empty report", pszQuoted, &empty, &kDump, true, kHoldNothing,
         kNamed, "", "", kEmptyReport, "", true, true},
        {"huge report", pszQuoted, &huge, &kDump, true, kHoldNothing,
         kNamed, kCauseLine, kModuleLine, "", "", true, true},
        {"huge report without line ends", pszQuoted, &hugeWithoutLineEnds, &kDump, true, kHoldNothing,
         kNamed, "", "", kGarbled, "", true, true},
        {"binary junk", pszQuoted, &junk, &kDump, true, kHoldNothing,
         kNamed, "", "", kGarbled, "", true, true},
        {"lines without the header words", pszQuoted, &noHeader, &kDump, true, kHoldNothing,
         kNamed, "", "", kGarbled, "", true, true},
        {"second header line missing", pszQuoted, &firstLineOnly, &kDump, true, kHoldNothing,
         kNamed, kCauseLine, "", kGarbled, "", true, true},
        {"control characters in the header", pszQuoted, &controlCharacters, &kDump, true, kHoldNothing,
         kNamed, "Tolvane?Test caused an Access Violation (0xc0000005) ",
         "in module Tolvane?Test.exe at 0023:00401a2c.", "", "", true, true},
        {"line feeds without carriage returns", pszQuoted, &lineFeedsOnly, &kDump, true, kHoldNothing,
         kNamed, kCauseLine, kModuleLine, "", "", true, true},
        {"missing dump", pszQuoted, &kReport, nullptr, true, kHoldNothing,
         kNamed, kCauseLine, kModuleLine, "", kDumpMissing, true, true},
        {"empty dump", pszQuoted, &kReport, &empty, true, kHoldNothing,
         kNamed, kCauseLine, kModuleLine, "", kDumpEmpty, true, true},
        {"a 900-character first line", pszQuoted, &longFirstLine, &kDump, true, kHoldNothing,
         kNamed, longCauseLine.c_str(), kModuleLine, "", "", true, true},
        {"NUL bytes", pszQuoted, &nulBytes, &kDump, true, kHoldNothing,
         kNamed, "Tolvane?Test caused an Access Violation (0xc0000005) ", kModuleLine, "", "", true, true},
        // Its end is the file's zeros, not the marker.
        {"a report of 100 MB", pszQuoted, &kReport, &kDump, true, kHoldNothing,
         kNamed, kCauseLine, kModuleLine, kCut, "", true, true, kHundredMegabytes},
    };
    for (const BadInputCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempFolder temp("tolvane-bad");
        if (c.bCrashFolder)
            temp.LayOut(c.pReport, c.pDump);
        if (c.nExtendReportTo > 0) {
            ASSERT_TRUE(WriteExtendedFile(temp.ReportPath(), *c.pReport, c.nExtendReportTo));
        }
        HANDLE hHeld = INVALID_HANDLE_VALUE;
        if (c.hold == kHoldReportUnshared) {
            hHeld = CreateFileA(temp.ReportPath().c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL);
            ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
        }
        FolderSnapshot before = TakeFolderSnapshot(temp.Path());

        ReporterWindow window;
        ASSERT_TRUE(window.Start(c.pszArguments, temp.Path()));
        EXPECT_EQ(c.pszProgram, window.Text(IDC_PROGRAM));
        EXPECT_EQ(c.pszCauseLine, window.Text(IDC_CAUSE_LINE));
        EXPECT_EQ(c.pszModuleLine, window.Text(IDC_MODULE_LINE));
        EXPECT_EQ(c.pszReportNote, window.Text(IDC_REPORT_NOTE));
        EXPECT_EQ(c.pszDumpNote, window.Text(IDC_DUMP_NOTE));
        // The paths are shown whatever the files hold, so the user knows where to look: the
        // copies in the store, or the crash's own files when they could not be copied.
        bool bStored = c.bCrashFolder && (c.pReport || c.pDump) && c.hold == kHoldNothing;
        EXPECT_EQ(bStored ? StoredReport(temp) : temp.ReportPath(), window.Text(IDC_REPORT_PATH));
        EXPECT_EQ(bStored ? StoredDump(temp) : temp.DumpPath(), window.Text(IDC_DUMP_PATH));
        EXPECT_EQ(bStored ? 1u : 0u, StoredCrashFolders(temp.Path()).size());
        EXPECT_EQ(c.bOpenReport, window.IsEnabled(IDC_OPEN_REPORT));
        EXPECT_EQ(c.bOpenFolder, window.IsEnabled(IDC_OPEN_FOLDER));
        if (hHeld != INVALID_HANDLE_VALUE)
            CloseHandle(hHeld);
        CloseAndCheckOnlyTheStoreWritten(&window, temp, before);
    }
}

TEST(TolvaneWindow, ShowsTheUncaughtExceptionLineOnlyAsTheReportsFifthLine)
{
    const std::string header = std::string(kCauseLine) + "\r\n" + kModuleLine + "\r\n\r\n";
    const std::string handler = "Exception handler called in ExceptionAttacher - AfxWinMain.\r\n";
    const std::string rest = std::string("Error occurred at 12/22/2026 02:43:00.\r\n") + kEndMarker;
    const std::string thrown = "Uncaught C++ exception of type std::runtime_error: boom";
    const std::string other = "Uncaught C++ exception of type int";
    struct ExceptionCase {
        const char* pszName;
        std::string report;
        std::string shown;  // "" when the line is not shown
        const char* pszReportNote;
    } cases[] = {
        {"a type derived from std::exception", header + handler + thrown + "\r\n" + rest, thrown, ""},
        {"any other type", header + handler + other + "\r\n" + rest, other, ""},
        {"control characters in the text", header + handler + "Uncaught C++ exception of type E: a\tb\x7f\r\n" + kEndMarker,
         "Uncaught C++ exception of type E: a?b?", ""},
        {"no such line", kReport, "", ""},
        {"the line as the fourth", header + thrown + "\r\n" + rest, "", ""},
        {"the line as the sixth", header + handler + "Error occurred at 12/22/2026 02:43:00.\r\n" + thrown + "\r\n" + kEndMarker, "", ""},
        {"another fifth line", header + handler + "Uncaught exception of type int\r\n" + kEndMarker, "", ""},
        // Cut short: the note says so, in the line's place.
        {"a fifth line without its end", header + handler + thrown, "", kCut},
        {"a report without its header lines", "garbled\r\nlines\r\n\r\n" + handler + thrown + "\r\n", "",
         kGarbled},
    };
    for (const ExceptionCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempFolder temp("tolvane-exception");
        temp.LayOut(&c.report, &kDump);
        ReporterWindow window;
        ASSERT_TRUE(window.Start(" \"TolvaneTest.exe\"", temp.Path()));
        bool bShown = !c.shown.empty();
        EXPECT_EQ(c.shown, window.Text(IDC_EXCEPTION_LINE));
        EXPECT_EQ(bShown, IsWindowVisible(GetDlgItem(window.Window(), IDC_EXCEPTION_LINE)) != FALSE);
        // The line takes the place of the report's note, which is empty then.
        EXPECT_EQ(!bShown, IsWindowVisible(GetDlgItem(window.Window(), IDC_REPORT_NOTE)) != FALSE);
        EXPECT_EQ(c.pszReportNote, window.Text(IDC_REPORT_NOTE));
        if (c.pszReportNote[0] == '\0') {
            EXPECT_EQ(kCauseLine, window.Text(IDC_CAUSE_LINE));
            EXPECT_EQ(kModuleLine, window.Text(IDC_MODULE_LINE));
        }
        DWORD dwExitCode = 0xDEAD;
        EXPECT_TRUE(window.Close(&dwExitCode));
        EXPECT_EQ(0u, dwExitCode);
    }
}

// The name may come without quotes or without the closing one, and blanks around an unquoted name
// are dropped. A name that looks like a command is shown letter for letter, and a control
// character becomes "?".
TEST(TolvaneWindow, ArgumentIsShownAsANameAndNothingMore)
{
    // Longer than MAX_PATH, which is 260, so the window is expected to show the first 259 letters
    // and then " has crashed.".
    const std::string longName(1000, 'n');
    struct NameCase {
        const char* pszName;
        std::string arguments;
        std::string program;
    } cases[] = {
        {"unquoted", " TolvaneTest.exe ", kNamed},
        {"spaces inside the quotes", " \"my tool.exe\"", "my tool.exe has crashed."},
        {"no closing quote", " \"TolvaneTest.exe", kNamed},
        {"empty quotes", " \"\"", kUnnamed},
        {"blanks only", "   ", kUnnamed},
        {"a path and a command", " \"C:\\windows\\system32\\cmd.exe & del *\"",
         "C:\\windows\\system32\\cmd.exe & del * has crashed."},
        {"a tab inside the name", " \"Tolvane\tTest.exe\"", "Tolvane?Test.exe has crashed."},
        {"a name longer than a path", " \"" + longName + "\"",
         longName.substr(0, MAX_PATH - 1) + " has crashed."},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempFolder temp("tolvane-name");
        temp.LayOut(&kReport, &kDump);
        FolderSnapshot before = TakeFolderSnapshot(temp.Path());

        ReporterWindow window;
        ASSERT_TRUE(window.Start(c.arguments, temp.Path()));
        EXPECT_EQ(c.program, window.Text(IDC_PROGRAM));
        // Whatever the name, the files are looked for where the writer puts them.
        EXPECT_EQ(StoredReport(temp), window.Text(IDC_REPORT_PATH));
        EXPECT_EQ(kCauseLine, window.Text(IDC_CAUSE_LINE));
        CloseAndCheckOnlyTheStoreWritten(&window, temp, before);
    }
}

// The path before the argument has blanks and no quotes, so cutting the command line at its first
// blank would take part of the folder's name for the crashed program.
TEST(TolvaneWindow, FindsItsArgumentBehindAnUnquotedPathWithSpaces)
{
    TempFolder temp("tolvane-spaces");
    temp.LayOut(&kReport, &kDump);
    std::string folder = temp.Path() + "\\My Crash Tools";
    ASSERT_TRUE(testsupport::CreateFolderPath(folder));
    std::string program = testsupport::CopyProgram(testsupport::ProgramPath("Tolvane.exe"), folder, "Tolvane.exe");
    ASSERT_FALSE(program.empty());
    // Taken after the program is copied, as the copy lies in the same temporary folder. One
    // snapshot serves all four rows, because only the store may differ between them.
    FolderSnapshot before = TakeFolderSnapshot(temp.Path());

    struct SpacesCase {
        const char* pszName;
        std::string commandLine;
        const char* pszProgram;
    } cases[] = {
        {"as the crash writer starts it", folder + "\\Tolvane \"TolvaneTest.exe\"", kNamed},
        {"with the extension", folder + "\\Tolvane.exe \"TolvaneTest.exe\"", kNamed},
        {"without an argument", folder + "\\Tolvane", kUnnamed},
        {"unquoted argument", folder + "\\Tolvane TolvaneTest.exe", kNamed},
    };
    // The rows share one temporary folder on purpose, so the store carries over from start to
    // start. Three rows name the program and one does not, which gives the two stored crashes
    // counted at the end.
    for (const SpacesCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        ReporterWindow window;
        ASSERT_TRUE(window.StartWithCommandLine(program, c.commandLine, temp.Path()));
        EXPECT_EQ(c.pszProgram, window.Text(IDC_PROGRAM));
        EXPECT_EQ(kCauseLine, window.Text(IDC_CAUSE_LINE));
        EXPECT_EQ(kModuleLine, window.Text(IDC_MODULE_LINE));
        CloseAndCheckOnlyTheStoreWritten(&window, temp, before);
    }
    // Once for the named program, once apart for a start that names none.
    EXPECT_EQ(2u, StoredCrashFolders(temp.Path()).size()) << "Tolvane started again for a crash stored it again";
}

TEST(TolvaneWindow, TooDeepTemporaryFolderSaysSoAndShowsNoPaths)
{
    TempFolder temp("tolvane-deep");
    // Deep enough that "Pendrel\Crash\ErrorLog.txt" no longer fits a path, as the writer
    // then finds too.
    std::string deep = temp.Path();
    // Each turn adds a backslash and up to 20 letters, and the loop ends at 240 or 241 characters:
    // from 219 it reaches 240, from 239 it adds "\d" and reaches 241. The folder itself still
    // fits, but the 27 characters of "\Pendrel\Crash\ErrorLog.txt" bring the path to at least 267,
    // over the limit of 260.
    while (deep.size() < 240)
        deep += "\\" + std::string(std::min<size_t>(20, 240 - deep.size()), 'd');
    ASSERT_TRUE(testsupport::CreateFolderPath(deep));
    // Covers the whole temporary folder, not just the deepest part, so anything written at a
    // higher level would be noticed too.
    FolderSnapshot before = TakeFolderSnapshot(temp.Path());

    ReporterWindow window;
    ASSERT_TRUE(window.Start(" \"TolvaneTest.exe\"", deep));
    EXPECT_EQ(kNamed, window.Text(IDC_PROGRAM));
    EXPECT_EQ(kPathTooLong, window.Text(IDC_REPORT_NOTE));
    // Unlike a missing report, where the expected paths are still shown, no usable path exists
    // here, so both path fields stay empty and neither button has anything to open. The dump gets
    // no note of its own, as the report's note covers both.
    EXPECT_EQ("", window.Text(IDC_REPORT_PATH));
    EXPECT_EQ("", window.Text(IDC_DUMP_PATH));
    EXPECT_EQ("", window.Text(IDC_DUMP_NOTE));
    EXPECT_FALSE(window.IsEnabled(IDC_OPEN_REPORT));
    EXPECT_FALSE(window.IsEnabled(IDC_OPEN_FOLDER));
    CloseAndCheckOnlyTheStoreWritten(&window, temp, before);
}

}  // namespace
