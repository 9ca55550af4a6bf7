// Sending driven by real key presses (xdotool into the Wine windows): a real crash of
// TolvaneTest, the real Tolvane beside it, and Alt+S; Esc in the middle of a send.
#include <gtest/gtest.h>

#include <string>

#include "AppSession.h"
#include "Collector.h"
#include "FolderSnapshot.h"
#include "ReporterWindow.h"
#include "SendingScene.h"
#include "TestFiles.h"
#include "TolvaneIds.h"
#include "XdoTool.h"

namespace {

// Nothing is clicked here: Alt+W brings on the crash, the reporter it starts is found by the
// report's path, and the form that arrives is compared with the files read from disk before the
// send.
TEST(TolvaneSendEndToEnd, ACrashThenAltSSendsWhatTheCrashWrote)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    apptest::AppSession session(apptest::Reporter::RealTolvane);
    ASSERT_TRUE(testsupport::WriteWholeFile(session.Folder() + "\\Tolvane.ini",
                                            "[Collector]\r\nUrl=" + collector.HttpUrl("/ok/end-to-end") + "\r\n"));
    // The address must be in place by now, because the crash itself starts the reporter and leaves
    // no pause in which to write it.
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(testsupport::PressKeys(session.MainWindow(), "alt+w"));
    ASSERT_TRUE(session.WaitForExit(60000));
    EXPECT_EQ(0xFFFFFFFFu, session.ExitCode());

    ReporterWindow window;
    ASSERT_TRUE(window.AttachByReportPath(session.ReportPath(), 30000)) << "the crash started no reporter";
    const std::string report = testsupport::ReadWholeFile(session.ReportPath());
    const std::string dump = testsupport::ReadWholeFile(session.DumpPath());
    ASSERT_FALSE(dump.empty());
    // The folder above "Crash", so that the store below it is known as the store.
    std::string crashFolder = session.ReportPath().substr(0, session.ReportPath().rfind('\\'));
    // The first cut drops the file name, this one the folder: T\Crash\ErrorLog.txt becomes
    // T\Crash, then T.
    crashFolder = crashFolder.substr(0, crashFolder.rfind('\\'));
    FolderSnapshot before = TakeFolderSnapshot(crashFolder);
    EXPECT_EQ(SendLine(report.size(), dump.size()), window.Text(IDC_SEND_LINE));
    // Connections are counted here, not requests, so a connection that carried no form would show
    // up as well.
    EXPECT_EQ(0, collector.Connections()) << "something was sent before the button was pressed";

    ASSERT_TRUE(testsupport::PressKeys(window.Window(), "alt+s"));
    std::string outcome = WaitForSendOutcome(window, 60000);
    ReceivedRequest request;
    ASSERT_TRUE(collector.WaitForRequest("/ok/end-to-end", 10000, &request));
    // The id must carry the number of the request the collector got, which ties the sentence to
    // this very form.
    EXPECT_EQ("The report was sent. Crash id: crash-" + std::to_string(request.nNumber), outcome);
    EXPECT_EQ(1u, collector.Requests().size());
    ExpectUploadForm(request, "TolvaneTest", "1.4.0.1", dump, report);

    // The starting value is not 0, so a Close that left it unset would fail the next check.
    DWORD dwExitCode = 0xDEAD;
    ASSERT_TRUE(window.Close(&dwExitCode));
    EXPECT_EQ(0u, dwExitCode);
    EXPECT_TRUE(WithoutStore(before) == WithoutStore(TakeFolderSnapshot(crashFolder)))
        << "sending changed the crash folder outside the store";
    EXPECT_EQ(report, testsupport::ReadWholeFile(session.ReportPath()));
    EXPECT_EQ(dump, testsupport::ReadWholeFile(session.DumpPath()));
}

TEST(TolvaneSendKeys, EscapeDuringASendCancelsItAndCloses)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("send-escape");
    ASSERT_TRUE(scene.LayOutSlowSend(collector.HttpUrl("/slowfirst/escape")));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    ASSERT_TRUE(testsupport::PressKeys(window.Window(), "alt+s"));
    // Escape may only be pressed once data is flowing; earlier there might be no request that the
    // collector could record as cut short.
    ASSERT_TRUE(WaitUntilSendIsUnderWay(window)) << "alt+s started no send";
    ASSERT_TRUE(testsupport::PressKeys(window.Window(), "Escape"));
    DWORD dwExitCode = 0xDEAD;
    EXPECT_TRUE(window.WaitForExit(5000, &dwExitCode)) << "escape did not close the window";
    EXPECT_EQ(0u, dwExitCode);
    ReceivedRequest request;
    // An incomplete request shows that the send really stopped and did not run on to its end after
    // the window was gone.
    ASSERT_TRUE(collector.WaitForRequest("/slowfirst/escape", 60000, &request));
    EXPECT_FALSE(request.Complete());
}

}  // namespace
