// Two programs in two folders, each with its Tolvane and its collector on 127.0.0.1, one
// temporary folder: each program's crashes are offered and sent only by its own Tolvane.
// Alone in a suite of its own: under a loaded machine the second program's Tolvane has
// been seen to stop answering its window right after it showed (cause not yet found).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Collector.h"
#include "CrashFilePaths.h"
#include "ReporterWindow.h"
#include "SendingScene.h"
#include "TestFiles.h"
#include "TolvaneIds.h"

namespace {

const DWORD kSendTimeoutMs = 60000;

void CloseWindow(ReporterWindow* pWindow)
{
    DWORD dwExitCode = 0xDEAD;
    EXPECT_TRUE(pWindow->Close(&dwExitCode));
    EXPECT_EQ(0u, dwExitCode);
}

// A crash host in a folder of its own below a root, crashing with the root's temporary folder.
struct HostFolder {
    std::string folder;
    std::string host;
};

HostFolder MakeHostFolder(const std::string& root, const std::string& name, bool bWithTolvane)
{
    HostFolder made;
    made.folder = root + "\\" + name;
    testsupport::CreateFolderPath(made.folder);
    made.host = testsupport::CopyProgram(testsupport::ProgramPath("CrashHost.exe"), made.folder, "CrashHost.exe");
    if (bWithTolvane)
        testsupport::CopyProgram(testsupport::ProgramPath("Tolvane.exe"), made.folder, "Tolvane.exe");
    return made;
}

// Crashes the host; its report and dump as it left them.
bool Crash(const HostFolder& host, const std::string& temp, std::string* pReport, std::string* pDump)
{
    testsupport::RunOptions options;
    options.tempFolder = temp;
    testsupport::RunResult result = testsupport::RunProgram(host.host, "write", options);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(0xFFFFFFFFu, result.exitCode);
    bool bReport = false;
    bool bDump = false;
    *pReport = testsupport::ReadWholeFile(testsupport::ReportPathBelow(temp), &bReport);
    *pDump = testsupport::ReadWholeFile(testsupport::DumpPathBelow(temp), &bDump);
    return result.finished && bReport && bDump && !pDump->empty();
}

bool WriteIni(const HostFolder& host, const std::string& url)
{
    return testsupport::WriteWholeFile(host.folder + "\\Tolvane.ini", "[Collector]\r\nUrl=" + url + "\r\n");
}

std::string EarlierLine(int nEarlier)
{
    return "\n" + std::to_string(nEarlier) + (nEarlier == 1 ? " earlier crash was not sent; it goes first ("
                                                            : " earlier crashes were not sent; they go first (");
}

void ExpectCrashFiles(const ReceivedRequest& request, const std::string& report, const std::string& dump)
{
    ASSERT_TRUE(request.Complete());
    ASSERT_TRUE(request.Part("upload_file_errorlog") != nullptr);
    ASSERT_TRUE(request.Part("upload_file_minidump") != nullptr);
    EXPECT_TRUE(report == request.Part("upload_file_errorlog")->data) << "another report arrived";
    EXPECT_TRUE(dump == request.Part("upload_file_minidump")->data) << "another dump arrived";
}

TEST(TolvaneStore, EachProgramsCrashesGoOnlyToItsOwnCollector)
{
    Collector collectorA;
    Collector collectorB;
    ASSERT_TRUE(collectorA.Start());
    ASSERT_TRUE(collectorB.Start());
    std::string root = testsupport::MakeFreshFolder("two-programs");
    std::string temp = root + "\\tmp";
    ASSERT_TRUE(testsupport::CreateFolderPath(temp));
    HostFolder a = MakeHostFolder(root, "Program A", true);
    HostFolder b = MakeHostFolder(root, "Program B", true);
    ASSERT_TRUE(WriteIni(a, collectorA.HttpUrl("/ok/a")));
    ASSERT_TRUE(WriteIni(b, collectorB.HttpUrl("/ok/b")));
    std::string reportA1, dumpA1, reportB, dumpB, reportA2, dumpA2;

    // A crashes and its Tolvane is closed unsent; then B crashes: B's Tolvane offers B's only.
    ASSERT_TRUE(Crash(a, temp, &reportA1, &dumpA1));
    {
        ReporterWindow window;
        ASSERT_TRUE(window.AttachByReportPath(testsupport::ReportPathBelow(temp), 30000));
        CloseWindow(&window);
    }
    ASSERT_TRUE(Crash(b, temp, &reportB, &dumpB));
    {
        ReporterWindow window;
        ASSERT_TRUE(window.AttachByReportPath(testsupport::ReportPathBelow(temp), 30000));
        EXPECT_EQ(std::string::npos, window.Text(IDC_SEND_LINE).find("earlier")) << window.Text(IDC_SEND_LINE);
        window.Click(IDC_SEND);
        EXPECT_EQ(0u, WaitForSendOutcome(window, kSendTimeoutMs).find("The report was sent."));
        CloseWindow(&window);
    }
    // A again: its Tolvane offers A's earlier crash, not B's.
    ASSERT_TRUE(Crash(a, temp, &reportA2, &dumpA2));
    {
        ReporterWindow window;
        ASSERT_TRUE(window.AttachByReportPath(testsupport::ReportPathBelow(temp), 30000));
        EXPECT_NE(std::string::npos, window.Text(IDC_SEND_LINE).find(EarlierLine(1))) << window.Text(IDC_SEND_LINE);
        window.Click(IDC_SEND);
        EXPECT_EQ(0u, WaitForSendOutcome(window, kSendTimeoutMs).find("1 earlier crash went first."));
        CloseWindow(&window);
    }
    std::vector<ReceivedRequest> atA = collectorA.Requests();
    std::vector<ReceivedRequest> atB = collectorB.Requests();
    ASSERT_EQ(2u, atA.size());
    ASSERT_EQ(1u, atB.size());
    ExpectCrashFiles(atA[0], reportA1, dumpA1);
    ExpectCrashFiles(atA[1], reportA2, dumpA2);
    ExpectCrashFiles(atB[0], reportB, dumpB);
    EXPECT_NE(std::string::npos, reportB.find("\\Program B\\CrashHost.exe"));
    testsupport::RemoveFolderTree(root);
}

}  // namespace
