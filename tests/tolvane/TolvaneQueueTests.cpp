// Tolvane's store and what the tester adds, against the test collector on 127.0.0.1:
// crashes that could not go out wait and go with the next click, oldest first, each once;
// the comment and the e-mail address go as their fields; the dump goes gzipped when the
// settings say so, plain once more when the collector does not read it so; and a cancel
// after the whole form went out says that the collector may have it.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "Collector.h"
#include "ReporterWindow.h"
#include "SendingScene.h"
#include "StoreContents.h"
#include "TestFiles.h"
#include "TolvaneIds.h"

namespace {

const DWORD kSendTimeoutMs = 60000;

// Unpacks a gzipped dump for comparison. Failures come back as short marker texts that differ from
// the dumps used here, so the caller's comparison fails without a separate error path.
std::string Gunzip(const std::string& data)
{
    z_stream stream = {};
    // 15 is zlib's largest window, and adding 16 makes it accept the gzip wrapper and no other.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return "(not gzip)";
    std::string out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    char piece[65536];
    int nResult = Z_OK;
    // Runs as long as inflate makes progress. A complete stream ends it with Z_STREAM_END; a
    // cut-off one ends it with an error once no input is left, so it cannot loop forever.
    while (nResult == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof(piece);
        nResult = inflate(&stream, Z_NO_FLUSH);
        // avail_out is what stayed unused, so the difference is what this round produced.
        out.append(piece, sizeof(piece) - stream.avail_out);
    }
    inflateEnd(&stream);
    // Bytes left after the end of the stream count as broken too: the part must be one gzip stream
    // and nothing else.
    return nResult == Z_STREAM_END && stream.avail_in == 0 ? out : "(broken gzip)";
}

// The start value 0xDEAD keeps an exit code that was never filled in from passing as 0.
void CloseWindow(ReporterWindow* pWindow)
{
    DWORD dwExitCode = 0xDEAD;
    EXPECT_TRUE(pWindow->Close(&dwExitCode));
    EXPECT_EQ(0u, dwExitCode);
}

TEST(TolvaneQueue, ThreeCrashesWhileTheCollectorIsDownGoWithOneClickInOrderEachOnce)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("queue");
    std::string reports[3];
    std::string dumps[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        reports[i] = LaidOutReport("crash " + std::to_string(i) + "\r\n");
        dumps[i] = LaidOutDump(5000 + 100 * i);
        ASSERT_TRUE(scene.LayOut(&reports[i], &dumps[i]));
        ASSERT_TRUE(scene.WriteCollectorIni(collector.RefusedUrl("/ok/queue")));
        ReporterWindow window;
        ASSERT_TRUE(scene.Start(&window));
        if (i == 1) {
            EXPECT_EQ(SendLine(reports[1].size(), dumps[1].size()) + "\n1 earlier crash was not sent; it goes first (" +
                          std::to_string(reports[0].size() + dumps[0].size()) +
                          " bytes, their ErrorLog.txt and Crash.dmp with prod and ver).",
                      window.Text(IDC_SEND_LINE));
        }
        // The first is tried and fails; it stays for the next try.
        if (i == 0) {
            window.Click(IDC_SEND);
            EXPECT_EQ("No connection to the collector could be made; nothing was sent.",
                      WaitForSendOutcome(window, kSendTimeoutMs));
        }
        CloseWindow(&window);
    }
    ASSERT_EQ(3u, StoredCrashFolders(scene.Temp()).size());

    // The collector is up; Tolvane is started again for the last crash.
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/ok/queue")));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    EXPECT_EQ(SendLine(reports[2].size(), dumps[2].size()) + "\n2 earlier crashes were not sent; they go first (" +
                  std::to_string(reports[0].size() + dumps[0].size() + reports[1].size() + dumps[1].size()) +
                  " bytes, their ErrorLog.txt and Crash.dmp with prod and ver).",
              window.Text(IDC_SEND_LINE));
    EXPECT_EQ(0, collector.Connections());
    window.Click(IDC_SEND);
    std::string outcome = WaitForSendOutcome(window, kSendTimeoutMs);
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/ok/queue");
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("2 earlier crashes went first. The report was sent. Crash id: crash-" +
                  std::to_string(requests[2].nNumber),
              outcome);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ExpectUploadForm(requests[i], "TolvaneTest", "1.4.0.1", dumps[i], reports[i]);
    }
    EXPECT_EQ("Sent", SendButtonText(window));
    EXPECT_FALSE(window.IsEnabled(IDC_SEND));
    CloseWindow(&window);

    // Each keeps its id; started again, nothing is offered and nothing goes.
    std::vector<std::string> stored = StoredCrashFolders(scene.Temp());
    ASSERT_EQ(3u, stored.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ("crash-" + std::to_string(requests[i].nNumber), testsupport::ReadWholeFile(stored[i] + "\\CrashId.txt"));
    ReporterWindow again;
    ASSERT_TRUE(scene.Start(&again));
    EXPECT_EQ("This crash was sent to the team before. Crash id: crash-" + std::to_string(requests[2].nNumber),
              again.Text(IDC_SEND_LINE));
    EXPECT_FALSE(again.IsEnabled(IDC_SEND));
    CloseWindow(&again);
    EXPECT_EQ(3u, collector.Requests().size());
}

TEST(TolvaneSendFields, TheCommentAndTheAddressGoAsTheirFieldsAndOnlyTheAddressIsRemembered)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("fields");
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(3000);
    ASSERT_TRUE(scene.LayOut(&report, &dump));
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/ok/fields")));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    EXPECT_EQ("", window.Text(IDC_EMAIL));
    // A line end, quotes, a tab, a control character and a letter of the system's code page.
    window.SetText(IDC_COMMENTS, "Pressed \"Crash\" twice,\r\nthen\twaited\x01 at the Caf\xe9");
    window.SetText(IDC_EMAIL, "qa-team@example.com");
    const std::string comments = "Pressed \"Crash\" twice,\r\nthen\twaited at the Caf\xc3\xa9";
    EXPECT_EQ(SendLine(report.size(), dump.size(),
                       ", comments (" + std::to_string(comments.size()) + " bytes), email qa-team@example.com"),
              window.Text(IDC_SEND_LINE));
    EXPECT_EQ(0, collector.Connections());
    window.Click(IDC_SEND);
    EXPECT_EQ(0u, WaitForSendOutcome(window, kSendTimeoutMs).find("The report was sent."));
    ReceivedRequest request;
    ASSERT_TRUE(collector.WaitForRequest("/ok/fields", 10000, &request));
    ASSERT_EQ(6u, request.parts.size());
    const char* names[] = {"prod", "ver", "comments", "email", "upload_file_minidump", "upload_file_errorlog"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(names[i], request.parts[i].name);
    EXPECT_EQ(comments, request.Part("comments")->data);
    EXPECT_EQ("qa-team@example.com", request.Part("email")->data);
    EXPECT_TRUE(dump == request.Part("upload_file_minidump")->data);
    CloseWindow(&window);

    std::string ini = testsupport::ReadWholeFile(scene.IniPath());
    EXPECT_NE(std::string::npos, ini.find("Email=qa-team@example.com")) << ini;
    EXPECT_EQ(std::string::npos, ini.find("Pressed")) << ini;

    // The next crash: the address is there, the comment box empty; without a comment or
    // an address typed, neither part goes.
    const std::string next = LaidOutReport("next\r\n");
    ASSERT_TRUE(scene.LayOut(&next, &dump));
    ReporterWindow second;
    ASSERT_TRUE(scene.Start(&second));
    EXPECT_EQ("qa-team@example.com", second.Text(IDC_EMAIL));
    EXPECT_EQ("", second.Text(IDC_COMMENTS));
    second.SetText(IDC_EMAIL, "");
    EXPECT_EQ(SendLine(next.size(), dump.size()), second.Text(IDC_SEND_LINE));
    second.Click(IDC_SEND);
    EXPECT_EQ(0u, WaitForSendOutcome(second, kSendTimeoutMs).find("The report was sent."));
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/ok/fields");
    ASSERT_EQ(2u, requests.size());
    ExpectUploadForm(requests[1], "TolvaneTest", "1.4.0.1", dump, next);
    CloseWindow(&second);
    EXPECT_EQ(std::string::npos, testsupport::ReadWholeFile(scene.IniPath()).find("Email="));
}

// Sends the same dump to collectors that answer the gzipped form differently. 400 and 415 can mean
// that the form was not understood, so one plain try follows; 413 and 500 must end the send after
// the first request.
TEST(TolvaneSendGzip, TheDumpGoesGzippedAndPlainOnceMoreWhenTheCollectorCannotReadIt)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(400 * 1000);
    // The length of gzipped is also the number of requests expected: {true, false} means a gzipped
    // one, then a plain one.
    struct GzipCase {
        const char* pszName;
        std::string path;
        std::vector<bool> gzipped;  // each request the collector got: was its dump gzipped
        std::string sentence;
    } cases[] = {
        {"a collector that reads it", "/ok/gzip", {true}, "The report was sent. Crash id: crash-"},
        {"415 to the gzipped form", "/refusegzip/415/a", {true, false}, "The report was sent. Crash id: crash-"},
        {"400 to the gzipped form", "/refusegzip/400/b", {true, false}, "The report was sent. Crash id: crash-"},
        {"413: the plain form would only be larger", "/refusegzip/413/c", {true},
         "The collector refused the report (HTTP status 413)."},
        {"500 to both", "/status/500/d", {true}, "The collector refused the report (HTTP status 500)."},
    };
    for (const GzipCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A new scene for each case starts with an empty store, so a crash refused in one case
        // does not go along in the next.
        SendingScene scene("gzip");
        ASSERT_TRUE(scene.LayOut(&report, &dump));
        ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl(c.path), 0, "Compress=gzip\r\n"));
        ReporterWindow window;
        ASSERT_TRUE(scene.Start(&window));
        // The line gives the plain size with "gzipped" beside it, not the compressed size.
        EXPECT_EQ(SendLine(report.size(), dump.size(), "", true), window.Text(IDC_SEND_LINE));
        window.Click(IDC_SEND);
        std::string outcome = WaitForSendOutcome(window, kSendTimeoutMs);
        // The collector serves all cases, and the different paths keep their requests apart.
        std::vector<ReceivedRequest> requests = collector.RequestsTo(c.path);
        ASSERT_EQ(c.gzipped.size(), requests.size());
        // Compared as a beginning, because a crash id follows when the send succeeds.
        EXPECT_EQ(0u, outcome.find(c.sentence)) << outcome;
        for (size_t i = 0; i < requests.size(); ++i) {
            SCOPED_TRACE(i);
            const FormPart* pDump = requests[i].Part("upload_file_minidump");
            ASSERT_TRUE(pDump != nullptr);
            // File name and content type must change together with the data, or the collector
            // could not tell the two forms apart.
            EXPECT_EQ(c.gzipped[i] ? "Crash.dmp.gz" : "Crash.dmp", pDump->fileName);
            EXPECT_EQ(c.gzipped[i] ? "application/gzip" : "application/octet-stream", pDump->contentType);
            EXPECT_TRUE(dump == (c.gzipped[i] ? Gunzip(pDump->data) : pDump->data)) << "the dump arrived changed";
            if (c.gzipped[i]) {
                // Less than 200000 of 400000 bytes: shows that the dump was really compressed and
                // not just wrapped. The repeating pattern of LaidOutDump makes this easy to reach.
                EXPECT_LT(pDump->data.size(), dump.size() / 2);
            }
            EXPECT_EQ(report, requests[i].Part("upload_file_errorlog")->data);
        }
        CloseWindow(&window);
    }
}

// The collector takes the whole form and gives no answer, so the send hangs in its last stage. A
// cancel there cannot claim that nothing arrived, and the crash must stay unsent in the store.
TEST(TolvaneSend, ACancelAfterTheWholeFormWentOutSaysTheCollectorMayHaveIt)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("cancel-late");
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(100 * 1000);
    ASSERT_TRUE(scene.LayOut(&report, &dump));
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/silent/late"), 600));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    window.Click(IDC_SEND);
    ReceivedRequest request;
    // The second click has to wait for this: earlier, it would cancel a form that is still going
    // out, which is a different case.
    ASSERT_TRUE(collector.WaitForRequest("/silent/late", 30000, &request));
    EXPECT_TRUE(request.Complete());
    // While a send is running, the same button cancels it.
    window.Click(IDC_SEND);
    // Ends at once, not at the 600 s timeout, and the crash stays to be sent again.
    EXPECT_EQ("Sending was cancelled after the whole report had gone out: the collector may have received it.",
              WaitForSendOutcome(window, kSendTimeoutMs));
    EXPECT_EQ("&Send report", SendButtonText(window));
    EXPECT_TRUE(window.IsEnabled(IDC_SEND));
    // Without an id file the crash does not count as sent and can be offered again.
    EXPECT_FALSE(testsupport::FileExists(OnlyStoredCrash(scene.Temp()) + "\\CrashId.txt"));
    CloseWindow(&window);
}

}  // namespace
