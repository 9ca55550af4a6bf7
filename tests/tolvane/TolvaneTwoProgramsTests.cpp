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
#include "StoreScene.h"
#include "TestFiles.h"
#include "TolvaneIds.h"

namespace {

TEST(TolvaneStore, EachProgramsCrashesGoOnlyToItsOwnCollector)
{
    TwoPrograms two;
    ASSERT_TRUE(two.SetUp("two-programs"));
    std::string reportA1, dumpA1, reportB, dumpB, reportA2, dumpA2;

    // A crashes and its Tolvane is closed unsent; then B crashes: B's Tolvane offers B's only.
    ASSERT_TRUE(Crash(two.a, two.temp, &reportA1, &dumpA1));
    {
        ReporterWindow window;
        ASSERT_TRUE(window.AttachByReportPath(testsupport::ReportPathBelow(two.temp), 30000));
        CloseWindow(&window);
    }
    ASSERT_TRUE(Crash(two.b, two.temp, &reportB, &dumpB));
    {
        ReporterWindow window;
        ASSERT_TRUE(window.AttachByReportPath(testsupport::ReportPathBelow(two.temp), 30000));
        EXPECT_EQ(std::string::npos, window.Text(IDC_SEND_LINE).find("earlier")) << window.Text(IDC_SEND_LINE);
        window.Click(IDC_SEND);
        EXPECT_EQ(0u, WaitForSendOutcome(window, kSendTimeoutMs).find("The report was sent."));
        CloseWindow(&window);
    }
    // A again: its Tolvane offers A's earlier crash, not B's.
    ASSERT_TRUE(Crash(two.a, two.temp, &reportA2, &dumpA2));
    {
        ReporterWindow window;
        ASSERT_TRUE(window.AttachByReportPath(testsupport::ReportPathBelow(two.temp), 30000));
        EXPECT_NE(std::string::npos, window.Text(IDC_SEND_LINE).find(EarlierLine(1))) << window.Text(IDC_SEND_LINE);
        window.Click(IDC_SEND);
        EXPECT_EQ(0u, WaitForSendOutcome(window, kSendTimeoutMs).find("1 earlier crash went first."));
        CloseWindow(&window);
    }
    std::vector<ReceivedRequest> atA = two.collectorA.Requests();
    std::vector<ReceivedRequest> atB = two.collectorB.Requests();
    ASSERT_EQ(2u, atA.size());
    ASSERT_EQ(1u, atB.size());
    ExpectCrashFiles(atA[0], reportA1, dumpA1);
    ExpectCrashFiles(atA[1], reportA2, dumpA2);
    ExpectCrashFiles(atB[0], reportB, dumpB);
    EXPECT_NE(std::string::npos, reportB.find("\\Program B\\CrashHost.exe"));
    testsupport::RemoveFolderTree(two.root);
}

}  // namespace
