// Tolvane sending the crash files to a collector that the test starts on 127.0.0.1: the
// window's sending part, the form the collector received, each way a send can end, and
// the configurations that offer no sending.
#include <gtest/gtest.h>

#include <string>

#include "Collector.h"
#include "CollectorAddress.h"
#include "FolderSnapshot.h"
#include "ReporterWindow.h"
#include "SendingScene.h"
#include "StoreContents.h"
#include "TestFiles.h"
#include "TolvaneIds.h"

namespace {

// The longest wait for an outcome sentence, in milliseconds. It only bounds the test; the time
// Tolvane gives a collector comes from the ini file of each scene.
const DWORD kSendTimeoutMs = 60000;

// Follows one crash through a first run that sends it and a second run that must recognise it. The
// store is what links the two: the first run leaves CrashId.txt there, and the second takes its
// line and its disabled button from the crash being marked as sent.
TEST(TolvaneSend, PressingSendPostsBothFilesAsTheUploadFormOnceAndKeepsTheId)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("send-form");
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(300 * 1000);
    ASSERT_TRUE(scene.LayOut(&report, &dump));
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/ok/form")));
    // Taken before Tolvane starts, so that a file it wrote outside the store at its start would be
    // noticed too, not only one written by the send.
    FolderSnapshot before = TakeFolderSnapshot(scene.Temp());

    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    EXPECT_EQ(SendLine(report.size(), dump.size()), window.Text(IDC_SEND_LINE));
    EXPECT_EQ("&Send report", SendButtonText(window));
    EXPECT_TRUE(window.IsEnabled(IDC_SEND));
    EXPECT_EQ("", window.Text(IDC_SEND_OUTCOME));
    EXPECT_EQ(0, SendProgress(window));
    EXPECT_EQ(0, collector.Connections()) << "something was sent before the button was pressed";

    window.Click(IDC_SEND);
    std::string outcome = WaitForSendOutcome(window, kSendTimeoutMs);
    ReceivedRequest request;
    ASSERT_TRUE(collector.WaitForRequest("/ok/form", 10000, &request));
    // The expected id is built from the number the collector gave this request, so the window must
    // show what was really answered.
    const std::string id = "crash-" + std::to_string(request.nNumber);
    EXPECT_EQ("The report was sent. Crash id: " + id, outcome);
    // The progress runs from 0 to 1000, whatever the size of the form: 0 before the click above,
    // 1000 after a whole send.
    EXPECT_EQ(1000, SendProgress(window));
    EXPECT_EQ(1u, collector.Requests().size());
    ExpectUploadForm(request, "TolvaneTest", "1.4.0.1", dump, report);
    // The same crash is not offered again, and its id stays beside it in the store.
    EXPECT_EQ("Sent", SendButtonText(window));
    EXPECT_FALSE(window.IsEnabled(IDC_SEND));
    // The outcome's one sentence says what went: the line adds nothing.
    EXPECT_EQ("", window.Text(IDC_SEND_LINE));
    // A click on the disabled button must start nothing. The request count after the second run
    // covers this click and the one made there.
    window.Click(IDC_SEND);
    std::string stored = OnlyStoredCrash(scene.Temp());
    // Checked before the path is built: an empty folder name would turn it into \CrashId.txt at
    // the root of the drive.
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(id, testsupport::ReadWholeFile(stored + "\\CrashId.txt"));

    DWORD dwExitCode = 0xDEAD;
    ASSERT_TRUE(window.Close(&dwExitCode));
    EXPECT_EQ(0u, dwExitCode);
    // The store is left out because the send writes the id there. The two crash files are then
    // compared byte for byte with what was laid out.
    EXPECT_TRUE(WithoutStore(before) == WithoutStore(TakeFolderSnapshot(scene.Temp()))) << "sending changed the crash folder";
    EXPECT_EQ(report, testsupport::ReadWholeFile(scene.ReportPath()));
    EXPECT_EQ(dump, testsupport::ReadWholeFile(scene.DumpPath()));

    // Started again for the same crash: it says that the crash went, and offers nothing.
    ReporterWindow again;
    ASSERT_TRUE(scene.Start(&again));
    EXPECT_EQ("This crash was sent to the team before. Crash id: " + id, again.Text(IDC_SEND_LINE));
    EXPECT_EQ("Sent", SendButtonText(again));
    EXPECT_FALSE(again.IsEnabled(IDC_SEND));
    again.Click(IDC_SEND);
    EXPECT_TRUE(again.Close(&dwExitCode));
    EXPECT_EQ(1u, collector.Requests().size());
    // Still one folder: the second run found the crash in the store and did not copy it in again
    // as a new one.
    EXPECT_EQ(1u, StoredCrashFolders(scene.Temp()).size());
}

TEST(TolvaneSend, ValuesThatCouldEndTheirPartArriveCleaned)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("send-values");
    // A name and a version with quotes, a tab and a line end that is no line end of the
    // report (a lone carriage return).
    const std::string report = "Tol\"van\te\rTest caused an Access Violation (0xc0000005) \r\n"
                               "in module x.exe at 0023:00401a2c.\r\n\r\n"
                               "Module 1\r\nZ:\\x\\Tol\"van\te\rTest.exe\r\n"
                               "   ProdVer:    1.\"4\r.0\x01.1\r\n\r\n"
                               "\r\n===== [end of Crash\\ErrorLog.txt] =====\r\n";
    const std::string dump = LaidOutDump(1000);
    ASSERT_TRUE(scene.LayOut(&report, &dump));
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/ok/values")));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    window.Click(IDC_SEND);
    EXPECT_EQ(0u, WaitForSendOutcome(window, kSendTimeoutMs).find("The report was sent."));
    ReceivedRequest request;
    ASSERT_TRUE(collector.WaitForRequest("/ok/values", 10000, &request));
    ASSERT_EQ(4u, request.parts.size());
    EXPECT_EQ("TolvaneTest", request.Part("prod")->data);
    EXPECT_EQ("1.4.0.1", request.Part("ver")->data);
    EXPECT_EQ(report, request.Part("upload_file_errorlog")->data);
}

// What each collector answer, or the lack of one, shows.
enum Expect { kNoRequest, kCompleteRequest, kIncompleteRequest };

// One row of the table: what to send to, and what the window and the collector must then show. A
// nTimeoutSeconds of 0 means that the duration is not checked.
struct BehaviourCase {
    const char* pszName;
    std::string url;
    int nTimeoutSeconds;
    bool bRemoveDump;
    std::string sentence;
    Expect request;
    // Kept apart from request because a connection can be made without any request following: the
    // self-signed certificate ends the send after connecting, while the refused port gives
    // neither.
    bool bConnects;
};

TEST(TolvaneSend, EachWayASendEndsGetsItsSentenceAndTheButtonBackUnlessRefusedForGood)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    const std::string longAnswer = "id%01with%09tab" + std::string(120, 'x') + "%0D%0Asecond";
    const BehaviourCase cases[] = {
        {"status 500", collector.HttpUrl("/status/500/a"), 0, false,
         "The collector refused the report (HTTP status 500).", kCompleteRequest, true},
        {"status 413", collector.HttpUrl("/status/413/b"), 0, false,
         "The collector refused the report (HTTP status 413).", kCompleteRequest, true},
        {"a redirect, not followed", collector.HttpUrl("/redirect/c"), 0, false,
         "The collector refused the report (HTTP status 302).", kCompleteRequest, true},
        {"a port where nobody listens", collector.RefusedUrl("/ok/d"), 0, false,
         "No connection to the collector could be made; nothing was sent.", kNoRequest, false},
        {"a collector that never answers", collector.HttpUrl("/silent/e"), 2, false,
         "The collector did not answer within 2 seconds.", kCompleteRequest, true},
        {"a collector that closes half-way", collector.HttpUrl("/halfway/f"), 0, false,
         "The connection to the collector broke before it answered.", kIncompleteRequest, true},
        {"https with a self-signed certificate", collector.HttpsUrl("/ok/g"), 0, false,
         "The collector's certificate could not be verified; nothing was sent.", kNoRequest, true},
        {"the dump removed before sending", collector.HttpUrl("/ok/h"), 0, true,
         "Crash.dmp disappeared before it could be sent.", kNoRequest, false},
        {"an answer with control characters, longer than an id", collector.HttpUrl("/answer/i?body=" + longAnswer),
         0, false, "The report was sent. Crash id: id?with?tab" + std::string(89, 'x'), kCompleteRequest, true},
        {"an empty answer", collector.HttpUrl("/answer/j?body="), 0, false, "The report was sent.",
         kCompleteRequest, true},
        {"Backtrace's answer", collector.HttpUrl("/answer/k?body=%7B%22response%22%3A%22ok%22%2C%22_rxid%22%3A%220c000000-3cd5%22%7D"),
         0, false, "The report was sent. Crash id: 0c000000-3cd5", kCompleteRequest, true},
        {"BugSplat's answer", collector.HttpUrl("/answer/l?body=%7B%22status%22%3A%22success%22%2C%22crash_id%22%3A40321%7D"),
         0, false, "The report was sent. Crash id: 40321", kCompleteRequest, true},
        {"a binary answer", collector.HttpUrl("/answer/m?body=%00%FF%80ab%1B%0A"), 0, false,
         "The report was sent. Crash id: ?\xff\x80" "ab?", kCompleteRequest, true},
        {"a huge answer", collector.HttpUrl("/huge/n"), 0, false, "The report was sent. Crash id: huge-id", kCompleteRequest,
         true},
        {"an answer cut off", collector.HttpUrl("/cutoff/o"), 0, false, "The report was sent.", kCompleteRequest, true},
    };
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(2 * 1000 * 1000);
    for (const BehaviourCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        SendingScene scene("send-behaviour");
        ASSERT_TRUE(scene.LayOut(&report, &dump));
        ASSERT_TRUE(scene.WriteCollectorIni(c.url, c.nTimeoutSeconds));
        std::string path = c.url.substr(c.url.find('/', 8));
        int nConnectionsBefore = collector.Connections();

        ReporterWindow window;
        ASSERT_TRUE(scene.Start(&window));
        if (c.bRemoveDump) {
            // The copy that Tolvane sends.
            ASSERT_TRUE(DeleteFileA((OnlyStoredCrash(scene.Temp()) + "\\Crash.dmp").c_str()));
        }
        DWORD dwStart = GetTickCount();
        window.Click(IDC_SEND);
        std::string outcome = WaitForSendOutcome(window, kSendTimeoutMs);
        DWORD dwTaken = GetTickCount() - dwStart;
        EXPECT_EQ(c.sentence, outcome);
        // A crash that went is not offered again, and its id is kept; nor is one refused for
        // good (413); any other is offered again.
        bool bSent = c.sentence.find("The report was sent.") == 0;
        bool bRefusedForGood = c.sentence.find("(HTTP status 413)") != std::string::npos;
        EXPECT_EQ(!bSent && !bRefusedForGood, window.IsEnabled(IDC_SEND));
        std::string stored = OnlyStoredCrash(scene.Temp());
        EXPECT_EQ(bSent, testsupport::FileExists(stored + "\\CrashId.txt"));
        if (bSent) {
            size_t nId = c.sentence.find("Crash id: ");
            EXPECT_EQ(nId == std::string::npos ? "" : c.sentence.substr(nId + 10),
                      testsupport::ReadWholeFile(stored + "\\CrashId.txt"));
        }
        if (c.nTimeoutSeconds > 0) {
            EXPECT_GE(dwTaken + 100, c.nTimeoutSeconds * 1000u);
            EXPECT_LT(dwTaken, c.nTimeoutSeconds * 1000u + 5000) << "no sentence within the timeout";
        }
        if (c.request == kNoRequest) {
            EXPECT_TRUE(collector.RequestsTo(path).empty());
        } else {
            ReceivedRequest request;
            ASSERT_TRUE(collector.WaitForRequest(path, 10000, &request));
            EXPECT_EQ(c.request == kCompleteRequest, request.Complete());
        }
        EXPECT_EQ(c.bConnects, collector.Connections() > nConnectionsBefore);
        DWORD dwExitCode = 0xDEAD;
        EXPECT_TRUE(window.Close(&dwExitCode));
        EXPECT_EQ(0u, dwExitCode);
    }
    // Nothing followed the redirect.
    EXPECT_TRUE(collector.RequestsTo("/ok/c").empty());
}

// Cancels a slow send from the same button that started it, then sends again. The order matters:
// the cancelled request has to be recorded by the collector before the second send begins, so that
// the two can be told apart by their place in the list.
TEST(TolvaneSend, CancelStopsASlowSendAtOnceAndASecondSendGoesThrough)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("send-cancel");
    ASSERT_TRUE(scene.LayOutSlowSend(collector.HttpUrl("/slowfirst/cancel")));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));

    window.Click(IDC_SEND);
    EXPECT_EQ("Cancel", SendButtonText(window));
    EXPECT_EQ("Sending the report...", window.Text(IDC_SEND_OUTCOME));
    ASSERT_TRUE(WaitUntilSendIsUnderWay(window)) << "the send made no progress";
    // Tolvane sends its copies: the writer could make its two files anew for another crash now.
    for (const std::string& path : {scene.ReportPath(), scene.DumpPath()}) {
        // A share mode of 0 asks for the file alone, so the open fails if another process holds
        // either file open in any way.
        HANDLE hFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        EXPECT_NE(INVALID_HANDLE_VALUE, hFile) << path << " is held open during the send";
        if (hFile != INVALID_HANDLE_VALUE)
            CloseHandle(hFile);
    }
    window.Click(IDC_SEND);
    // BM_CLICK returns once the window has handled the click: the sentence is there now.
    EXPECT_EQ("Sending was cancelled.", window.Text(IDC_SEND_OUTCOME));
    EXPECT_EQ("&Send report", SendButtonText(window));

    ReceivedRequest cancelled;
    // Waiting here makes the cut-off request the first in the list; the complete one then follows
    // as requests[1].
    ASSERT_TRUE(collector.WaitForRequest("/slowfirst/cancel", 60000, &cancelled));
    EXPECT_FALSE(cancelled.Complete());
    // The fields hold text, so they are compared as numbers: as strings, "9" would be greater than
    // "10".
    EXPECT_LT(std::stoull(cancelled.fields["received"]), std::stoull(cancelled.fields["content_length"]));

    // By now the collector is done with the cancelled request, and its late end must not have
    // replaced the sentence.
    EXPECT_EQ("Sending was cancelled.", WaitForSendOutcome(window, kSendTimeoutMs));
    window.Click(IDC_SEND);
    std::string outcome = WaitForSendOutcome(window, kSendTimeoutMs);
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/slowfirst/cancel");
    ASSERT_EQ(2u, requests.size());
    EXPECT_TRUE(requests[1].Complete());
    EXPECT_EQ("The report was sent. Crash id: crash-" + std::to_string(requests[1].nNumber), outcome);
    // LaidOutDump gives the same bytes for the same size, so the expected dump is simply made
    // again. EXPECT_TRUE keeps a mismatch from printing both dumps in full.
    EXPECT_TRUE(LaidOutDump(kSlowDumpSize) == requests[1].Part("upload_file_minidump")->data);
    DWORD dwExitCode = 0xDEAD;
    EXPECT_TRUE(window.Close(&dwExitCode));
    EXPECT_EQ(0u, dwExitCode);
}

// Closes the window with a send under way. The exit has to come quickly and with code 0, and the
// collector must be left with part of the form, which shows that closing neither waits for the
// send nor lets it finish.
TEST(TolvaneSend, ClosingTheWindowCancelsTheSendAndEnds)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("send-close");
    ASSERT_TRUE(scene.LayOutSlowSend(collector.HttpUrl("/slowfirst/close")));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    window.Click(IDC_SEND);
    ASSERT_TRUE(WaitUntilSendIsUnderWay(window)) << "the send made no progress";
    DWORD dwExitCode = 0xDEAD;
    DWORD dwStart = GetTickCount();
    ASSERT_TRUE(window.Close(&dwExitCode));
    // The unsigned difference stays right even if the tick count wraps round between the two
    // calls.
    EXPECT_LT(GetTickCount() - dwStart, 5000u);
    EXPECT_EQ(0u, dwExitCode);
    ReceivedRequest request;
    ASSERT_TRUE(collector.WaitForRequest("/slowfirst/close", 60000, &request));
    EXPECT_FALSE(request.Complete());
}

// Tells two outcomes apart: without a configured address the sending part is not created at all,
// whereas an address that is refused leaves one line saying why, with button and progress hidden.
TEST(TolvaneSend, WithoutAnAddressToSendToNothingIsOfferedAndNothingConnects)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(1000);
    const std::string refused =
        "Tolvane.ini names a collector that Tolvane does not send to: only https:// addresses, and http:// "
        "ones on this computer, are allowed.";
    // Each refused address would reach the test's own collector if the rule let it through.
    const std::string port = std::to_string(collector.HttpPort());
    auto ini = [](const std::string& url) { return "[Collector]\r\nUrl=" + url + "\r\n"; };
    // bIni separates a missing Tolvane.ini from an empty one. In the longest address the part
    // after /ok/ alone fills kCollectorUrlSize, so the whole exceeds it; it must be refused, not
    // cut to a shorter address that would pass the rule.
    struct ConfigCase {
        const char* pszName;
        bool bIni;
        std::string ini;
        bool bRefused;  // false: the window without a sending part
    } cases[] = {
        {"no Tolvane.ini", false, "", false},
        {"an empty Tolvane.ini", true, "", false},
        {"no [Collector] section", true, "[Other]\r\nUrl=" + collector.HttpUrl("/ok/x") + "\r\n", false},
        {"no Url=", true, "[Collector]\r\nTimeoutSeconds=5\r\n", false},
        {"an empty Url=", true, ini(""), false},
        {"another scheme", true, ini("ftp://127.0.0.1:" + port + "/ok/x"), true},
        {"no scheme", true, ini("127.0.0.1:" + port + "/ok/x"), true},
        {"user information", true, ini("http://name@127.0.0.1:" + port + "/ok/x"), true},
        {"a short loopback number", true, ini("http://127.1:" + port + "/ok/x"), true},
        {"a blank", true, ini("http://127.0.0.1:" + port + "/ok/a b"), true},
        {"longer than Tolvane reads", true, ini(collector.HttpUrl("/ok/") + std::string(kCollectorUrlSize, 'u')),
         true},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        SendingScene scene("send-none");
        ASSERT_TRUE(scene.LayOut(&report, &dump));
        if (c.bIni) {
            ASSERT_TRUE(scene.WriteIni(c.ini));
        }
        ReporterWindow window;
        ASSERT_TRUE(scene.Start(&window));
        HWND hwndSend = GetDlgItem(window.Window(), IDC_SEND);
        HWND hwndProgress = GetDlgItem(window.Window(), IDC_SEND_PROGRESS);
        if (c.bRefused) {
            EXPECT_EQ(refused, window.Text(IDC_SEND_LINE));
            EXPECT_FALSE(IsWindowVisible(hwndSend));
            EXPECT_FALSE(IsWindowEnabled(hwndSend));
            EXPECT_FALSE(IsWindowVisible(hwndProgress));
        } else {
            // GetDlgItem gives NULL for a control that does not exist, which is stricter than
            // finding it hidden.
            EXPECT_TRUE(hwndSend == NULL);
            EXPECT_TRUE(GetDlgItem(window.Window(), IDC_SEND_LINE) == NULL);
            EXPECT_TRUE(hwndProgress == NULL);
        }
        DWORD dwExitCode = 0xDEAD;
        EXPECT_TRUE(window.Close(&dwExitCode));
    }
    // One collector serves the whole table, so a single zero at the end covers every row.
    EXPECT_EQ(0, collector.Connections());
}

TEST(TolvaneSend, MissingFilesLeaveNothingToSend)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(1000);
    // A null pointer means that the file is not laid out.
    struct MissingCase {
        const char* pszName;
        const std::string* pReport;
        const std::string* pDump;
    } cases[] = {
        {"no dump", &report, nullptr},
        {"no report", nullptr, &dump},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        SendingScene scene("send-missing");
        ASSERT_TRUE(scene.LayOut(c.pReport, c.pDump));
        // The address is a valid one, so the missing file is the only reason left for a disabled
        // button.
        ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/ok/missing")));
        ReporterWindow window;
        ASSERT_TRUE(scene.Start(&window));
        EXPECT_EQ("Nothing can be sent to 127.0.0.1 without both ErrorLog.txt and Crash.dmp.",
                  window.Text(IDC_SEND_LINE));
        EXPECT_FALSE(window.IsEnabled(IDC_SEND));
        DWORD dwExitCode = 0xDEAD;
        EXPECT_TRUE(window.Close(&dwExitCode));
    }
    EXPECT_EQ(0, collector.Connections());
}

}  // namespace
