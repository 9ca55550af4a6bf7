// Tolvane as a real crash starts it: the crash host faults, writes its report and dump
// and starts the real Tolvane.exe that lies beside it, in a folder with spaces.
#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"
#include "CrashFilePaths.h"
#include "FolderSnapshot.h"
#include "ReporterWindow.h"
#include "StoreContents.h"
#include "TestFiles.h"
#include "TolvaneIds.h"

namespace {

// The report's line at the index, without its line end.
std::string ReportLine(const std::string& report, int nIndex)
{
    // Steps over one line end per index. For "ab\r\ncd\r\n" and index 1 the start moves to 4, the
    // next line end is at 6, and "cd" comes back. An index past the last line end gives "".
    size_t nStart = 0;
    for (int i = 0; i < nIndex && nStart != std::string::npos; ++i) {
        nStart = report.find("\r\n", nStart);
        if (nStart != std::string::npos)
            nStart += 2;
    }
    if (nStart == std::string::npos)
        return std::string();
    // Without a further line end, find returns npos and the length becomes huge; substr then stops
    // at the end of the report.
    return report.substr(nStart, report.find("\r\n", nStart) - nStart);
}

// One way to crash the host, with what the report and the window must say about it.
struct RealCrash {
    const char* pszFault;       // the crash host's command line
    const char* pszCausePrefix; // how the report's first line begins
    const char* pszException;   // the line Tolvane shows for an uncaught C++ exception, or ""
};

// One fault raised by the processor and one thrown by C++ code. The throw must fill the exception
// line with type and message; the access violation must leave it empty.
const RealCrash kRealCrashes[] = {
    {"write", "CrashHost caused an Access Violation (0xc0000005) ", ""},
    {"throw", "CrashHost caused a Microsoft C++ Exception (0xe06d7363) ",
     "Uncaught C++ exception of type std::runtime_error: boom"},
};

// Runs the whole chain once per fault in a fresh root: crash, report, reporter window, copies in
// the store. The test never starts Tolvane.exe itself; the host does, which is why the window has
// to be searched for.
TEST(TolvaneAfterACrash, ShowsTheReportThatTheCrashedProgramJustWrote)
{
    for (const RealCrash& crash : kRealCrashes) {
        SCOPED_TRACE(crash.pszFault);
        std::string root = testsupport::MakeFreshFolder("tolvane-crash");
        std::string temp = root + "\\tmp";
        std::string hostFolder = root + "\\Crash Host";
        ASSERT_TRUE(testsupport::CreateFolderPath(temp));
        ASSERT_TRUE(testsupport::CreateFolderPath(hostFolder));
        std::string host =
            testsupport::CopyProgram(testsupport::ProgramPath("CrashHost.exe"), hostFolder, "CrashHost.exe");
        ASSERT_FALSE(host.empty());
        // Must lie beside the host before the crash, because the host starts the reporter from
        // there.
        ASSERT_FALSE(testsupport::CopyProgram(testsupport::ProgramPath("Tolvane.exe"), hostFolder, "Tolvane.exe").empty());

        testsupport::RunOptions options;
        // The host gets this folder as its temporary folder, so report, dump and store all land
        // below it.
        options.tempFolder = temp;
        testsupport::RunResult result = testsupport::RunProgram(host, crash.pszFault, options);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(0xFFFFFFFFu, result.exitCode);

        std::string reportPath = testsupport::ReportPathBelow(temp);
        std::string dumpPath = testsupport::DumpPathBelow(temp);
        bool bFound = false;
        // bFound tells a missing report from an empty one.
        std::string report = testsupport::ReadWholeFile(reportPath, &bFound);
        ASSERT_TRUE(bFound);
        // The reporter may already be running and filling its store at this moment, so both
        // snapshots are compared without the store.
        FolderSnapshot before = TakeFolderSnapshot(temp);

        ReporterWindow window;
        ASSERT_TRUE(window.AttachByReportPath(reportPath, 30000)) << "the crash started no reporter";
        EXPECT_EQ("CrashHost.exe has crashed.", window.Text(IDC_PROGRAM));
        // The window is compared with the report just read, then with fixed beginnings. The second
        // check catches a report that is itself wrong, which the first would let through.
        EXPECT_EQ(ReportLine(report, 0), window.Text(IDC_CAUSE_LINE));
        EXPECT_EQ(ReportLine(report, 1), window.Text(IDC_MODULE_LINE));
        EXPECT_EQ(0u, window.Text(IDC_CAUSE_LINE).find(crash.pszCausePrefix));
        EXPECT_EQ(0u, window.Text(IDC_MODULE_LINE).find("in module "));
        EXPECT_EQ(crash.pszException, window.Text(IDC_EXCEPTION_LINE));
        EXPECT_EQ("", window.Text(IDC_REPORT_NOTE));
        // The copies in the store, made as Tolvane started.
        std::string stored = OnlyStoredCrash(temp);
        // An empty string here would mean no stored crash or more than one; the paths below need
        // exactly one.
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored + "\\ErrorLog.txt", window.Text(IDC_REPORT_PATH));
        EXPECT_EQ(stored + "\\Crash.dmp", window.Text(IDC_DUMP_PATH));
        EXPECT_EQ(report, testsupport::ReadWholeFile(stored + "\\ErrorLog.txt"));
        EXPECT_EQ(testsupport::ReadWholeFile(dumpPath), testsupport::ReadWholeFile(stored + "\\Crash.dmp"));
        EXPECT_EQ("", window.Text(IDC_DUMP_NOTE));

        DWORD dwExitCode = 0xDEAD;
        // Closing comes before the second snapshot, so that whatever the reporter writes while
        // ending is included in the comparison.
        ASSERT_TRUE(window.Close(&dwExitCode));
        EXPECT_EQ(0u, dwExitCode);
        EXPECT_TRUE(WithoutStore(before) == WithoutStore(TakeFolderSnapshot(temp)))
            << "the reporter changed the crash folder outside its store";
        testsupport::RemoveFolderTree(root);
    }
}

}  // namespace
