// Each Tolvane shows and sends the crash it was started for, whatever else crashed
// meanwhile: two programs of one temporary folder crashing 0.3 s apart, and a program
// crashing again while its Tolvane still sends the first crash to a slow collector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Collector.h"
#include "CrashFilePaths.h"
#include "DumpContents.h"
#include "ReporterWindow.h"
#include "SendingScene.h"
#include "StoreContents.h"
#include "StoreScene.h"
#include "TestFiles.h"
#include "TolvaneIds.h"

namespace {

// A crash host started with the temporary folder, not waited for; its ids, which its
// dump names as the fault's, in *pProcess.
HANDLE StartCrash(const HostFolder& host, const std::string& temp, PROCESS_INFORMATION* pProcess = nullptr)
{
    std::string commandLine = "\"" + host.host + "\" write";
    std::string environment = testsupport::EnvironmentWithTempFolder(temp);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof(process));
    if (!CreateProcessA(host.host.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, &environment[0], NULL, &startup,
                        &process))
        return NULL;
    CloseHandle(process.hThread);
    if (pProcess != nullptr)
        *pProcess = process;
    return process.hProcess;
}

DWORD WaitForExitCode(HANDLE hProcess)
{
    DWORD dwExitCode = 0xDEAD;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hProcess, 60000));
    GetExitCodeProcess(hProcess, &dwExitCode);
    CloseHandle(hProcess);
    return dwExitCode;
}

// The program's crash folders in the store, oldest first.
std::vector<std::string> ProgramCrashes(const std::string& temp, const HostFolder& host)
{
    std::vector<std::string> crashes;
    for (const std::string& folder : StoredCrashFolders(temp)) {
        if (folder.compare(0, ProgramStoreBelow(temp, host.host).size() + 1, ProgramStoreBelow(temp, host.host) + "\\")
            == 0)
            crashes.push_back(folder);
    }
    return crashes;
}

// The window shows this kept crash, and a send gives its collector exactly its files.
void ExpectShownAndSent(const std::string& keptFolder, const std::string& programPath, Collector* pCollector,
                        const std::string& path)
{
    SCOPED_TRACE(programPath);
    std::string report = testsupport::ReadWholeFile(keptFolder + "\\ErrorLog.txt");
    bool bDump = false;
    std::string dump = testsupport::ReadWholeFile(keptFolder + "\\Crash.dmp", &bDump);
    EXPECT_NE(std::string::npos, report.find(programPath + ", run by ")) << "the kept report is another program's";
    ReporterWindow window;
    ASSERT_TRUE(window.AttachByReportPath(keptFolder + "\\ErrorLog.txt", 60000)) << "no window shows " << keptFolder;
    EXPECT_EQ(keptFolder + "\\Crash.dmp", window.Text(IDC_DUMP_PATH));
    EXPECT_EQ(0u, report.find(window.Text(IDC_CAUSE_LINE)));
    if (!bDump) {
        ADD_FAILURE() << "the crash kept no dump of its own";
        CloseWindow(&window);
        return;
    }
    EXPECT_EQ("", window.Text(IDC_DUMP_NOTE));
    window.Click(IDC_SEND);
    EXPECT_EQ(0u, WaitForSendOutcome(window, kSendTimeoutMs).find("The report was sent.")) << window.Text(IDC_SEND_LINE);
    CloseWindow(&window);
    std::vector<ReceivedRequest> requests = pCollector->RequestsTo(path);
    ASSERT_EQ(1u, requests.size());
    ExpectCrashFiles(requests[0], report, dump);
}

TEST(TolvaneOwnCrash, TwoProgramsCrashingAFractionOfASecondApartEachSendOnlyTheirOwn)
{
    TwoPrograms two;
    ASSERT_TRUE(two.SetUp("own-two"));

    // B's crash rewrites the shared files while A writes its dump, before A's Tolvane starts.
    PROCESS_INFORMATION processA;
    PROCESS_INFORMATION processB;
    HANDLE hA = StartCrash(two.a, two.temp, &processA);
    ASSERT_TRUE(hA != NULL);
    Sleep(300);
    HANDLE hB = StartCrash(two.b, two.temp, &processB);
    ASSERT_TRUE(hB != NULL);
    EXPECT_EQ(0xFFFFFFFFu, WaitForExitCode(hA));
    EXPECT_EQ(0xFFFFFFFFu, WaitForExitCode(hB));

    std::vector<std::string> keptA = ProgramCrashes(two.temp, two.a);
    std::vector<std::string> keptB = ProgramCrashes(two.temp, two.b);
    ASSERT_EQ(1u, keptA.size());
    ASSERT_EQ(1u, keptB.size());
    // Each crash is whole: its dump is readable and names its own program's fault.
    struct Kept {
        const char* pszName;
        std::string folder;
        const PROCESS_INFORMATION* pProcess;
    } kepts[] = {{"A", keptA[0], &processA}, {"B", keptB[0], &processB}};
    for (const Kept& kept : kepts) {
        SCOPED_TRACE(kept.pszName);
        if (!testsupport::FileExists(kept.folder + "\\Crash.dmp")) {
            ADD_FAILURE() << "the program kept no dump of its own";
            continue;
        }
        DumpContents dump = ReadDumpContents(kept.folder + "\\Crash.dmp");
        EXPECT_TRUE(dump.bRead) << "the kept dump is not whole";
        EXPECT_EQ(kept.pProcess->dwThreadId, dump.dwExceptionThreadId) << "the dump's fault is another thread's";
        EXPECT_TRUE(dump.bMiscInfo);
        EXPECT_EQ(kept.pProcess->dwProcessId, dump.miscInfo.ProcessId) << "the dump is another process's";
    }
    // The shared names are B's, and nothing of A's removed names stays beside them.
    EXPECT_TRUE(testsupport::ReadWholeFile(testsupport::DumpPathBelow(two.temp))
                == testsupport::ReadWholeFile(keptB[0] + "\\Crash.dmp"));
    EXPECT_EQ((std::vector<std::string>{"Crash.dmp", "ErrorLog.txt", "Reports"}),
              testsupport::FolderEntries(testsupport::CrashFolderBelow(two.temp)));
    ExpectShownAndSent(keptA[0], two.a.host, &two.collectorA, "/ok/a");
    ExpectShownAndSent(keptB[0], two.b.host, &two.collectorB, "/ok/b");
    EXPECT_EQ(1u, ProgramCrashes(two.temp, two.a).size()) << "A's Tolvane filed another crash as A's";
    EXPECT_EQ(1u, two.collectorA.Requests().size());
    EXPECT_EQ(1u, two.collectorB.Requests().size());
    std::string dumpA = testsupport::ReadWholeFile(keptA[0] + "\\Crash.dmp");
    for (const ReceivedRequest& request : two.collectorB.Requests()) {
        ASSERT_TRUE(request.Part("upload_file_minidump") != nullptr);
        EXPECT_FALSE(dumpA == request.Part("upload_file_minidump")->data) << "A's dump went to B's collector";
    }
    testsupport::RemoveFolderTree(two.root);
}

TEST(TolvaneOwnCrash, ASecondCrashWhileTheFirstIsSentIsKeptWholeWithItsOwnWindow)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    std::string root = testsupport::MakeFreshFolder("own-during-send");
    std::string temp = root + "\\tmp";
    ASSERT_TRUE(testsupport::CreateFolderPath(temp));
    HostFolder host = MakeHostFolder(root, "Crash Host", true);
    ASSERT_TRUE(WriteIni(host, collector.HttpUrl("/hold/first")));
    std::string report1;
    std::string dump1;
    ASSERT_TRUE(Crash(host, temp, &report1, &dump1));
    std::vector<std::string> kept = ProgramCrashes(temp, host);
    ASSERT_EQ(1u, kept.size());
    ReporterWindow first;
    ASSERT_TRUE(first.AttachByReportPath(kept[0] + "\\ErrorLog.txt", 60000));
    first.Click(IDC_SEND);
    ASSERT_TRUE(collector.WaitUntilHolding(60000)) << "the send did not start";

    // The collector holds the first crash's form half read.
    std::string report2;
    std::string dump2;
    ASSERT_TRUE(Crash(host, temp, &report2, &dump2)) << "the second crash left no report or dump";
    EXPECT_TRUE(report1 != report2) << "the second crash wrote no report of its own";
    kept = ProgramCrashes(temp, host);
    ASSERT_EQ(2u, kept.size());
    EXPECT_TRUE(report2 == testsupport::ReadWholeFile(kept[1] + "\\ErrorLog.txt")) << "the kept report is not the crash's";
    EXPECT_TRUE(dump2 == testsupport::ReadWholeFile(kept[1] + "\\Crash.dmp")) << "the kept dump is not the crash's";
    EXPECT_TRUE(report1 == testsupport::ReadWholeFile(kept[0] + "\\ErrorLog.txt")) << "the first crash changed";
    ReporterWindow second;
    ASSERT_TRUE(second.AttachByReportPath(kept[1] + "\\ErrorLog.txt", 60000)) << "the second crash has no window";
    EXPECT_EQ(kept[1] + "\\Crash.dmp", second.Text(IDC_DUMP_PATH));

    collector.Release();
    EXPECT_EQ(0u, WaitForSendOutcome(first, kSendTimeoutMs).find("The report was sent."));
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/hold/first");
    ASSERT_EQ(1u, requests.size());
    ExpectCrashFiles(requests[0], report1, dump1);
    CloseWindow(&first);
    CloseWindow(&second);
    testsupport::RemoveFolderTree(root);
}

// Started without a kept crash of its parent (as by hand), Tolvane takes the shared files
// only when their report is not another program's.
TEST(TolvaneOwnCrash, SharedFilesOfAnotherProgramAreNeitherStoredNorSent)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    const std::string dump = LaidOutDump(2000);
    struct SharedCase {
        const char* pszName;
        std::string program;  // "" for this scene's own program
        bool bOwn;
    } cases[] = {
        {"this program's", "", true},
        {"this program's in another case", "*upper", true},
        {"another program's", "C:\\Tools\\Other.exe", false},
        {"one of the same name in another folder", "C:\\Tools\\TolvaneTest.exe", false},
    };
    for (const SharedCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        SendingScene scene("shared-files");
        std::string program = scene.Folder() + "\\TolvaneTest.exe";
        if (c.program == "*upper")
            CharUpperA(&program[0]);
        else if (!c.program.empty())
            program = c.program;
        const std::string report = "TolvaneTest caused an Access Violation (0xc0000005) \r\n"
                                   "in module TolvaneTest.exe at 0023:00401a2c.\r\n\r\n"
                                   "Exception handler called in ExceptionAttacher - AfxWinMain.\r\n"
                                   "Error occurred at 1/5/2027 02:00:00.\r\n" +
                                   program + ", run by tester.\r\n" +
                                   "\r\n===== [end of Crash\\ErrorLog.txt] =====\r\n";
        ASSERT_TRUE(scene.LayOut(&report, &dump));
        ASSERT_TRUE(scene.WriteCollectorIni(collector.HttpUrl("/ok/shared")));
        ReporterWindow window;
        ASSERT_TRUE(scene.Start(&window));
        if (c.bOwn) {
            EXPECT_EQ("", window.Text(IDC_REPORT_NOTE));
            EXPECT_EQ(1u, StoredCrashFolders(scene.Temp()).size());
            EXPECT_TRUE(window.IsEnabled(IDC_SEND));
        } else {
            EXPECT_EQ("The crash files below are another program's crash: this program's own crash was not kept.",
                      window.Text(IDC_REPORT_NOTE));
            EXPECT_EQ("", window.Text(IDC_CAUSE_LINE));
            EXPECT_EQ(0u, StoredCrashFolders(scene.Temp()).size());
            EXPECT_EQ("Nothing of this crash can be sent to 127.0.0.1: it was not kept.", window.Text(IDC_SEND_LINE));
            EXPECT_FALSE(window.IsEnabled(IDC_SEND));
        }
        CloseWindow(&window);
    }
    EXPECT_EQ(0u, collector.Requests().size());
}

}  // namespace
