// Claims and refusals against the test collector on 127.0.0.1: a claim that no live
// sender holds is taken over (sent and pruned as any other crash); an earlier crash the
// collector refuses for good does not hold back the crash at hand, and the window says
// which and why; a crash refused for good is not sent again but stays in the store; a cut
// report is sent as cut, and the window says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Collector.h"
#include "ReporterWindow.h"
#include "SendingScene.h"
#include "StoreContents.h"
#include "StoreScene.h"
#include "TestFiles.h"
#include "TolvaneIds.h"

namespace {

TEST(TolvaneClaim, AClaimThatNoSenderHoldsIsTakenOverAndPruned)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("stale-claim");
    // Left by a power loss: claim files that no process holds, on an unsent crash and on
    // twenty sent ones, one more than the store keeps with the crash at hand.
    std::string unsent = LayOutStoredCrash(SceneStore(scene), EarlierName(30), EarlierReport(30), LaidOutDump(2000),
                                           nullptr);
    ASSERT_TRUE(testsupport::WriteWholeFile(unsent + "\\Sending.lock", ""));
    for (int i = 0; i < 20; ++i) {
        std::string sent = LayOutStoredCrash(SceneStore(scene), EarlierName(i), EarlierReport(i), LaidOutDump(2000),
                                             "crash-old");
        ASSERT_TRUE(testsupport::WriteWholeFile(sent + "\\Sending.lock", ""));
    }
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(2000);
    ASSERT_TRUE(scene.LayOut(&report, &dump));
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/ok/stale")));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    EXPECT_EQ(20u, StoredCrashFolders(scene.Temp()).size()) << "crashes with a stale claim were not pruned";
    EXPECT_NE(std::string::npos, window.Text(IDC_SEND_LINE).find(EarlierLine(1))) << window.Text(IDC_SEND_LINE);
    window.Click(IDC_SEND);
    EXPECT_EQ("1 earlier crash went first. The report was sent. Crash id: crash-2",
              WaitForSendOutcome(window, kSendTimeoutMs));
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/ok/stale");
    ASSERT_EQ(2u, requests.size());
    ExpectCrashFiles(requests[0], EarlierReport(30), LaidOutDump(2000));
    ExpectCrashFiles(requests[1], report, dump);
    EXPECT_EQ("crash-1", testsupport::ReadWholeFile(unsent + "\\CrashId.txt"));
    CloseWindow(&window);
}

TEST(TolvaneClaim, AClaimThatASenderHoldsStillKeepsOthersOff)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("held-claim");
    std::string held = LayOutStoredCrash(SceneStore(scene), EarlierName(0), EarlierReport(0), LaidOutDump(2000),
                                         nullptr);
    // As a live sender holds it.
    HANDLE hClaim = CreateFileA((held + "\\Sending.lock").c_str(), GENERIC_WRITE | DELETE, 0, NULL, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hClaim);
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(2000);
    ASSERT_TRUE(scene.LayOut(&report, &dump));
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/ok/held")));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    window.Click(IDC_SEND);
    WaitForSendOutcome(window, kSendTimeoutMs);
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/ok/held");
    ASSERT_EQ(1u, requests.size());
    ExpectCrashFiles(requests[0], report, dump);
    EXPECT_TRUE(testsupport::FileExists(held + "\\ErrorLog.txt"));
    CloseWindow(&window);
    CloseHandle(hClaim);
}

TEST(TolvaneRefusal, AnEarlierCrashRefusedForGoodDoesNotHoldBackTheCrashAtHand)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("refused-earlier");
    const std::string refused = LaidOutReport("earlier crash 0\r\nrefuse-me\r\n");
    std::string refusedFolder = LayOutStoredCrash(SceneStore(scene), EarlierName(0), refused, LaidOutDump(2000), nullptr);
    LayOutStoredCrash(SceneStore(scene), EarlierName(1), EarlierReport(1), LaidOutDump(2000), nullptr);
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(2000);
    ASSERT_TRUE(scene.LayOut(&report, &dump));
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/refusemarked/413/x")));
    {
        ReporterWindow window;
        ASSERT_TRUE(scene.Start(&window));
        window.Click(IDC_SEND);
        EXPECT_EQ("1 earlier crash went first. The report was sent. Crash id: crash-3 The collector refused the earlier "
                  "crash of 2026-12-24 00:00:00 UTC (HTTP status 413: too large for it); it is kept and not sent again.",
                  WaitForSendOutcome(window, kSendTimeoutMs));
        EXPECT_EQ("Sent", SendButtonText(window));
        CloseWindow(&window);
    }
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/refusemarked/413/x");
    ASSERT_EQ(3u, requests.size());
    ExpectCrashFiles(requests[0], refused, LaidOutDump(2000));
    ExpectCrashFiles(requests[1], EarlierReport(1), LaidOutDump(2000));
    ExpectCrashFiles(requests[2], report, dump);
    EXPECT_EQ("413", testsupport::ReadWholeFile(refusedFolder + "\\Refused.txt"));

    // A later crash goes alone: the refused one stays in the store and is not offered.
    const std::string later = LaidOutReport("later\r\n");
    ASSERT_TRUE(scene.LayOut(&later, &dump));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    EXPECT_EQ(SendLine(later.size(), dump.size()), window.Text(IDC_SEND_LINE));
    window.Click(IDC_SEND);
    EXPECT_EQ("The report was sent. Crash id: crash-4", WaitForSendOutcome(window, kSendTimeoutMs));
    CloseWindow(&window);
    requests = collector.RequestsTo("/refusemarked/413/x");
    ASSERT_EQ(4u, requests.size());
    ExpectCrashFiles(requests[3], later, dump);
    EXPECT_TRUE(testsupport::FileExists(refusedFolder + "\\ErrorLog.txt"));
}

TEST(TolvaneRefusal, ACrashRefusedForGoodIsNotSentAgainAndOthersAre)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    struct RefusalCase {
        int nStatus;
        bool bForGood;
    } cases[] = {{400, true}, {403, true}, {413, true}, {408, false}, {429, false}, {500, false}, {503, false}};
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(2000);
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.nStatus);
        SendingScene scene("refused-current");
        ASSERT_TRUE(scene.LayOut(&report, &dump));
        std::string path = "/status/" + std::to_string(c.nStatus) + "/current";
        ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl(path)));
        {
            ReporterWindow window;
            ASSERT_TRUE(scene.Start(&window));
            window.Click(IDC_SEND);
            EXPECT_EQ("The collector refused the report (HTTP status " + std::to_string(c.nStatus) + ").",
                      WaitForSendOutcome(window, kSendTimeoutMs));
            EXPECT_EQ(!c.bForGood, window.IsEnabled(IDC_SEND));
            CloseWindow(&window);
        }
        size_t nBefore = collector.RequestsTo(path).size();
        ReporterWindow again;
        ASSERT_TRUE(scene.Start(&again));
        if (c.bForGood) {
            EXPECT_EQ(0u, again.Text(IDC_SEND_LINE).find("The collector refused this crash before (HTTP status " +
                                                         std::to_string(c.nStatus)))
                << again.Text(IDC_SEND_LINE);
            EXPECT_FALSE(again.IsEnabled(IDC_SEND));
            EXPECT_FALSE(OnlyStoredCrash(scene.Temp()).empty()) << "the refused crash left the store";
        } else {
            EXPECT_EQ(SendLine(report.size(), dump.size()), again.Text(IDC_SEND_LINE));
            again.Click(IDC_SEND);
            WaitForSendOutcome(again, kSendTimeoutMs);
        }
        CloseWindow(&again);
        EXPECT_EQ(nBefore + (c.bForGood ? 0 : 1), collector.RequestsTo(path).size());
    }
}

TEST(TolvaneCutReport, ACutReportIsShownAndSentAsCut)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("cut-report");
    std::string cut = LaidOutReport();
    cut.resize(cut.find("Module 1"));
    const std::string dump = LaidOutDump(3000);
    ASSERT_TRUE(scene.LayOut(&cut, &dump));
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/ok/cut")));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    EXPECT_EQ("The crash report was cut short (it has no end marker): it is kept and sent as it is, marked as cut.",
              window.Text(IDC_REPORT_NOTE));
    EXPECT_EQ("Send report sends to 127.0.0.1: ErrorLog.txt (" + std::to_string(cut.size()) +
                  " bytes, cut short), Crash.dmp (" + std::to_string(dump.size()) +
                  " bytes), prod TolvaneTest, ver (none), errorlog_cut 1.",
              window.Text(IDC_SEND_LINE));
    EXPECT_TRUE(cut == testsupport::ReadWholeFile(OnlyStoredCrash(scene.Temp()) + "\\ErrorLog.txt"));
    window.Click(IDC_SEND);
    EXPECT_EQ(0u, WaitForSendOutcome(window, kSendTimeoutMs).find("The report was sent."));
    CloseWindow(&window);
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/ok/cut");
    ASSERT_EQ(1u, requests.size());
    ASSERT_TRUE(requests[0].Part("errorlog_cut") != nullptr);
    EXPECT_EQ("1", requests[0].Part("errorlog_cut")->data);
    ExpectCrashFiles(requests[0], cut, dump);

    // A whole report says nothing of it.
    const std::string whole = LaidOutReport();
    ASSERT_TRUE(scene.LayOut(&whole, &dump));
    ReporterWindow next;
    ASSERT_TRUE(scene.Start(&next));
    EXPECT_EQ("", next.Text(IDC_REPORT_NOTE));
    EXPECT_EQ(SendLine(whole.size(), dump.size()), next.Text(IDC_SEND_LINE));
    next.Click(IDC_SEND);
    WaitForSendOutcome(next, kSendTimeoutMs);
    CloseWindow(&next);
    requests = collector.RequestsTo("/ok/cut");
    ASSERT_EQ(2u, requests.size());
    EXPECT_TRUE(requests[1].Part("errorlog_cut") == nullptr);
}

}  // namespace
