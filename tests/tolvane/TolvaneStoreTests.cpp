// Tolvane's store between programs, crashes and Tolvanes, against test collectors on
// 127.0.0.1: a crash whose reporter never started is still offered by the next one; each
// program's crashes go only to its own collector; two Tolvanes sending at once send each
// crash once; a copy cut short is never offered; a send that cannot be marked is not made
// again; the bound of the store holds; the comment goes with the crash at hand only and
// stays for a retry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Collector.h"
#include "CrashFilePaths.h"
#include "HostileFiles.h"
#include "ReporterWindow.h"
#include "SendingScene.h"
#include "StoreScene.h"
#include "StoreContents.h"
#include "TestFiles.h"
#include "TolvaneIds.h"

namespace {

// Two crashes happen with no reporter to start, and a third with one. All three must reach the
// collector in the order in which they happened, each with its own files, which shows that the
// store is filled without Tolvane's help.
TEST(TolvaneStore, CrashesWhoseReporterNeverStartedAreOfferedByTheNextOne)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    std::string root = testsupport::MakeFreshFolder("kept");
    std::string temp = root + "\\tmp";
    ASSERT_TRUE(testsupport::CreateFolderPath(temp));
    // No Tolvane.exe beside the program: its start fails, twice.
    HostFolder host = MakeHostFolder(root, "Crash Host", false);
    std::string reports[3];
    std::string dumps[3];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(Crash(host, temp, &reports[i], &dumps[i]));
    }
    // The reports must differ, or the comparison by index further down could not tell one crash
    // from another.
    EXPECT_NE(reports[0], reports[1]);
    EXPECT_EQ(2u, StoredCrashFolders(temp).size());

    // The third crash finds its Tolvane, which offers all three.
    testsupport::CopyProgram(testsupport::ProgramPath("Tolvane.exe"), host.folder, "Tolvane.exe");
    // The address appears only now, after two crashes; they go to it because it is read when
    // Tolvane runs, not when a crash is stored.
    ASSERT_TRUE(WriteIni(host, collector.HttpUrl("/ok/kept")));
    ASSERT_TRUE(Crash(host, temp, &reports[2], &dumps[2]));
    ReporterWindow window;
    ASSERT_TRUE(window.AttachByReportPath(testsupport::ReportPathBelow(temp), 30000));
    EXPECT_NE(std::string::npos, window.Text(IDC_SEND_LINE).find(EarlierLine(2))) << window.Text(IDC_SEND_LINE);
    window.Click(IDC_SEND);
    // Finding the text at position 0 means that the outcome begins with it; the id that follows is
    // left open.
    EXPECT_EQ(0u, WaitForSendOutcome(window, kSendTimeoutMs).find("2 earlier crashes went first. The report was sent."));
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/ok/kept");
    ASSERT_EQ(3u, requests.size());
    // Earlier crashes go oldest first and the crash at hand last, so request i belongs to crash i.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ExpectCrashFiles(requests[i], reports[i], dumps[i]);
    }
    // The window has to close before the folder is removed, since Windows does not delete the file
    // of a running program.
    CloseWindow(&window);
    testsupport::RemoveFolderTree(root);
}

// Two windows are opened on the same store and told to send at nearly the same moment. Which of
// them sends which crash is not fixed, so the test looks only at the sum: every report must have
// arrived exactly once.
TEST(TolvaneStore, TwoTolvanesSendingAtOnceSendEachCrashOnce)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("at-once");
    const int nEarlier = 6;
    for (int i = 0; i < nEarlier; ++i)
        LayOutStoredCrash(SceneStore(scene), EarlierName(i), EarlierReport(i), LaidOutDump(400 * 1000), nullptr);
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(400 * 1000);
    ASSERT_TRUE(scene.LayOut(&report, &dump));
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/ok/once")));
    ReporterWindow first;
    ReporterWindow second;
    ASSERT_TRUE(scene.Start(&first));
    // Both are started before either sends, so both list the same seven crashes and neither has an
    // advantage from what the other has already sent.
    ASSERT_TRUE(scene.Start(&second));
    EXPECT_EQ(first.Text(IDC_SEND_LINE), second.Text(IDC_SEND_LINE));
    EXPECT_NE(std::string::npos, first.Text(IDC_SEND_LINE).find(EarlierLine(nEarlier)));
    // PostMessage returns at once, while Click waits until the window has handled it; posted, the
    // two sends begin almost together.
    PostMessageA(GetDlgItem(first.Window(), IDC_SEND), BM_CLICK, 0, 0);
    PostMessageA(GetDlgItem(second.Window(), IDC_SEND), BM_CLICK, 0, 0);
    // Both outcomes are awaited before the requests are read, so no form is still on its way when
    // they are counted.
    std::string outcomes[2] = {WaitForSendOutcome(first, kSendTimeoutMs), WaitForSendOutcome(second, kSendTimeoutMs)};
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/ok/once");
    ASSERT_EQ(static_cast<size_t>(nEarlier + 1), requests.size()) << outcomes[0] << " / " << outcomes[1];
    std::vector<std::string> arrived;
    for (const ReceivedRequest& request : requests) {
        ASSERT_TRUE(request.Part("upload_file_errorlog") != nullptr);
        arrived.push_back(request.Part("upload_file_errorlog")->data);
    }
    for (int i = 0; i < nEarlier; ++i)
        EXPECT_EQ(1, std::count(arrived.begin(), arrived.end(), EarlierReport(i))) << i;
    EXPECT_EQ(1, std::count(arrived.begin(), arrived.end(), report));
    CloseWindow(&first);
    CloseWindow(&second);
}

// Kills Tolvane while Crash.dmp is growing in the store, then starts it again. The second run must
// make a whole copy, offer only that one and leave no trace of the cut one.
TEST(TolvaneStore, ACopyCutShortByAKillIsNeverOffered)
{
    SendingScene scene("killed-copy");
    const std::string report = LaidOutReport();
    // Under half the store's bound: a cut copy left beside the whole one is not pruned away.
    const ULONGLONG nDumpSize = 90ull * 1000 * 1000;
    ASSERT_TRUE(scene.LayOut(&report, nullptr));
    // The size is what matters: copying 90 million bytes takes long enough for the polling below
    // to catch it half done.
    ASSERT_TRUE(WriteExtendedFile(scene.DumpPath(), "MDMP", nDumpSize));
    // This address only has to pass Tolvane's rule. The test presses no button, so no collector is
    // started for it.
    ASSERT_TRUE(scene.WriteCollectorIni("http://127.0.0.1:9/ok/killed"));

    // Tolvane is killed while it copies the dump into its store.
    std::string program = scene.Folder() + "\\Tolvane.exe";
    std::string commandLine = scene.Folder() + "\\Tolvane \"TolvaneTest.exe\"";
    std::string environment = testsupport::EnvironmentWithTempFolder(scene.Temp());
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof(process));
    ASSERT_TRUE(CreateProcessA(program.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, &environment[0], NULL,
                               &startup, &process));
    std::string store = SceneStore(scene);
    bool bCopying = false;
    // Polls without a pause so as not to miss the copy, for 30 seconds at most. Until the store
    // exists FindFirstFile fails and the loop just tries again.
    for (DWORD dwStart = GetTickCount(); !bCopying && GetTickCount() - dwStart < 30000;) {
        WIN32_FIND_DATAA found;
        HANDLE hFind = FindFirstFileA((store + "\\*").c_str(), &found);
        if (hFind == INVALID_HANDLE_VALUE)
            continue;
        do {
            std::string copy = store + "\\" + found.cFileName + "\\Crash.dmp";
            // A copy is under way when its size lies between 0 and the full one. The low half of
            // the size is enough, as 90 million is far below 4 GB.
            WIN32_FILE_ATTRIBUTE_DATA data;
            bCopying = bCopying || (GetFileAttributesExA(copy.c_str(), GetFileExInfoStandard, &data)
                                    && data.nFileSizeLow > 0 && data.nFileSizeLow < nDumpSize);
        } while (!bCopying && FindNextFileA(hFind, &found));
        FindClose(hFind);
    }
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess only asks for the end. Waiting makes sure that the process is gone, and its
    // open files with it, before the next start.
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Asserted only after the kill and the closing of the handles, so a failure here leaves no
    // Tolvane running.
    ASSERT_TRUE(bCopying) << "the copy was not seen under way";

    // Started again: the crash at hand, whole, and nothing earlier.
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    // The whole line is compared, not searched, so that any mention of an earlier crash would fail
    // the test.
    EXPECT_EQ("Send report sends to 127.0.0.1: ErrorLog.txt (" + std::to_string(report.size()) +
                  " bytes), Crash.dmp (" + std::to_string(nDumpSize) + " bytes), prod TolvaneTest, ver 1.4.0.1.",
              window.Text(IDC_SEND_LINE));
    // The cut copy is gone with the Tolvane that made it.
    std::string stored = OnlyStoredCrash(scene.Temp());
    ASSERT_FALSE(stored.empty());
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA((stored + "\\Crash.dmp").c_str(), GetFileExInfoStandard, &data));
    // The system gives the size in two 32-bit halves, which are joined here.
    EXPECT_EQ(nDumpSize, (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    CloseWindow(&window);
}

// Makes the send succeed and its mark fail. The crash must still count as sent in later runs,
// because sending it twice would be worse than losing the note of its id.
TEST(TolvaneStore, ASendWhoseMarkCannotBeWrittenSaysSoAndIsNotMadeAgain)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("unmarked");
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(5000);
    ASSERT_TRUE(scene.LayOut(&report, &dump));
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/ok/unmarked")));
    {
        ReporterWindow window;
        ASSERT_TRUE(scene.Start(&window));
        // The stored crash exists only after the start, so the obstacle is put in between the
        // start and the click: where a folder has the name, no file can be created.
        std::string stored = OnlyStoredCrash(scene.Temp());
        ASSERT_FALSE(stored.empty());
        // A folder where the id file goes.
        ASSERT_TRUE(testsupport::CreateFolderPath(stored + "\\CrashId.txt"));
        window.Click(IDC_SEND);
        std::string outcome = WaitForSendOutcome(window, kSendTimeoutMs);
        EXPECT_EQ("The report was sent. Crash id: crash-1", outcome);
        EXPECT_EQ("Tolvane could not note in its store that this crash was sent; it will not be offered again.",
                  window.Text(IDC_SEND_LINE));
        CloseWindow(&window);
    }
    // Two more runs, to show that the first of them does not use up what it knows and offer the
    // crash again.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ReporterWindow again;
        ASSERT_TRUE(scene.Start(&again));
        EXPECT_EQ("Sent", SendButtonText(again));
        EXPECT_FALSE(again.IsEnabled(IDC_SEND));
        CloseWindow(&again);
    }
    EXPECT_EQ(1u, collector.Requests().size());
}

// With 25 earlier crashes and the one at hand, 26 compete for 20 places. The crash at hand takes
// one, the 19 newest earlier ones the rest, and the six oldest, 0 to 5, are removed at the start,
// before anything is sent.
TEST(TolvaneStore, StartedWithMoreThanTwentyUnsentCrashesItSendsTheNewestThatTheBoundKeeps)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("pruned");
    const int nEarlier = 25;
    for (int i = 0; i < nEarlier; ++i)
        LayOutStoredCrash(SceneStore(scene), EarlierName(i), EarlierReport(i), LaidOutDump(2000), nullptr);
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(2000);
    ASSERT_TRUE(scene.LayOut(&report, &dump));
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/ok/pruned")));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    EXPECT_NE(std::string::npos, window.Text(IDC_SEND_LINE).find(EarlierLine(19))) << window.Text(IDC_SEND_LINE);
    EXPECT_EQ(20u, StoredCrashFolders(scene.Temp()).size());
    window.Click(IDC_SEND);
    WaitForSendOutcome(window, kSendTimeoutMs);
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/ok/pruned");
    ASSERT_EQ(20u, requests.size());
    for (int i = 0; i < 19; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(requests[i].Part("upload_file_errorlog") != nullptr);
        // The first six are gone, so request 0 carries crash 6 and request 18 carries crash 24;
        // request 19 is the crash at hand.
        EXPECT_EQ(EarlierReport(i + 6), requests[i].Part("upload_file_errorlog")->data);
    }
    ExpectCrashFiles(requests[19], report, dump);
    CloseWindow(&window);
}

// The refused first form belongs to an earlier crash, since those go first, and it stops the whole
// run with nothing sent. The comment must survive that and then go with the last form of the
// second run only.
TEST(TolvaneStore, TheCommentGoesWithTheCrashAtHandOnlyAndStaysForARetry)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("comment");
    for (int i = 0; i < 2; ++i)
        LayOutStoredCrash(SceneStore(scene), EarlierName(i), EarlierReport(i), LaidOutDump(2000), nullptr);
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(2000);
    ASSERT_TRUE(scene.LayOut(&report, &dump));
    // The first form to the address is refused, as by a collector that is briefly down.
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/failfirst/comment")));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    window.SetText(IDC_COMMENTS, "Pressed Crash twice");
    window.Click(IDC_SEND);
    EXPECT_EQ("0 of 3 crashes were sent, then: The collector refused the report (HTTP status 503).",
              WaitForSendOutcome(window, kSendTimeoutMs));
    EXPECT_EQ("Pressed Crash twice", window.Text(IDC_COMMENTS));
    window.Click(IDC_SEND);
    // The collector numbers refused forms too: 1 was refused, 2 and 3 are the earlier crashes, and
    // 4 is the crash at hand.
    EXPECT_EQ("2 earlier crashes went first. The report was sent. Crash id: crash-4",
              WaitForSendOutcome(window, kSendTimeoutMs));
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/failfirst/comment");
    ASSERT_EQ(4u, requests.size());
    // Requests 1 and 2 are the earlier crashes of the second run; a comment on them would describe
    // the wrong crash.
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(requests[i].Part("comments") == nullptr) << "the comment went with an earlier crash";
    }
    ASSERT_TRUE(requests[3].Part("comments") != nullptr);
    EXPECT_EQ("Pressed Crash twice", requests[3].Part("comments")->data);
    ExpectCrashFiles(requests[3], report, dump);
    CloseWindow(&window);
}

// With compression on, the size in the line must be the size that is sent, not the size on disk.
// The test reads the line, sends, and then works out the expected number from what the collector
// received.
TEST(TolvaneStore, EarlierCrashesShowTheSizeThatWillGo)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    SendingScene scene("earlier-gzip");
    const std::string earlierReport = EarlierReport(0);
    LayOutStoredCrash(SceneStore(scene), EarlierName(0), earlierReport, LaidOutDump(300 * 1000), nullptr);
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(2000);
    ASSERT_TRUE(scene.LayOut(&report, &dump));
    ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/ok/earlier-gzip"), 0, "Compress=gzip\r\n"));
    ReporterWindow window;
    ASSERT_TRUE(scene.Start(&window));
    // Read before the click, because a finished send empties this line.
    std::string line = window.Text(IDC_SEND_LINE);
    window.Click(IDC_SEND);
    WaitForSendOutcome(window, kSendTimeoutMs);
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/ok/earlier-gzip");
    ASSERT_EQ(2u, requests.size());
    // The earlier crash goes first, so its form is request 0.
    const FormPart* pDump = requests[0].Part("upload_file_minidump");
    ASSERT_TRUE(pDump != nullptr);
    EXPECT_EQ("Crash.dmp.gz", pDump->fileName);
    EXPECT_LT(pDump->data.size(), 300u * 1000);
    // The expected size adds the plain report and the compressed dump: a report of 500 bytes and a
    // dump that shrank to 40000 would give "40500 bytes,".
    EXPECT_NE(std::string::npos, line.find(EarlierLine(1) + std::to_string(earlierReport.size() + pDump->data.size()) +
                                           " bytes,"))
        << line;
    CloseWindow(&window);
}

}  // namespace
