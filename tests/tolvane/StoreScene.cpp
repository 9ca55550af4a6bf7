#include "StoreScene.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CrashFilePaths.h"
#include "StoreContents.h"
#include "TestFiles.h"

void CloseWindow(ReporterWindow* pWindow)
{
    // A start value other than 0, so an exit code that was never filled in cannot pass as success.
    DWORD dwExitCode = 0xDEAD;
    EXPECT_TRUE(pWindow->Close(&dwExitCode));
    EXPECT_EQ(0u, dwExitCode);
}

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

// The two files lie at paths that depend on the temporary folder alone, not on the host. They are
// read right after the run, so that a test keeps each crash's contents when the next host uses the
// same folder.
bool Crash(const HostFolder& host, const std::string& temp, std::string* pReport, std::string* pDump)
{
    testsupport::RunOptions options;
    options.tempFolder = temp;
    testsupport::RunResult result = testsupport::RunProgram(host.host, "write", options);
    EXPECT_TRUE(result.finished);
    // The host ends with -1, seen here as an unsigned value. A different code fails the test but
    // does not change the result returned.
    EXPECT_EQ(0xFFFFFFFFu, result.exitCode);
    bool bReport = false;
    bool bDump = false;
    *pReport = testsupport::ReadWholeFile(testsupport::ReportPathBelow(temp), &bReport);
    *pDump = testsupport::ReadWholeFile(testsupport::DumpPathBelow(temp), &bDump);
    // An empty dump counts as a failed crash; for the report, being there is enough.
    return result.finished && bReport && bDump && !pDump->empty();
}

bool WriteIni(const HostFolder& host, const std::string& url)
{
    return testsupport::WriteWholeFile(host.folder + "\\Tolvane.ini", "[Collector]\r\nUrl=" + url + "\r\n");
}

std::string EarlierLine(int nEarlier)
{
    // Ends at an open bracket, for the caller to add the byte count: 1 gives "1 earlier crash was
    // not sent; it goes first (", 2 gives "2 earlier crashes were not sent; they go first (".
    return "\n" + std::to_string(nEarlier) + (nEarlier == 1 ? " earlier crash was not sent; it goes first ("
                                                            : " earlier crashes were not sent; they go first (");
}

// Looks the parts up by name, so further fields and another order are accepted, unlike in
// ExpectUploadForm.
void ExpectCrashFiles(const ReceivedRequest& request, const std::string& report, const std::string& dump)
{
    ASSERT_TRUE(request.Complete());
    ASSERT_TRUE(request.Part("upload_file_errorlog") != nullptr);
    ASSERT_TRUE(request.Part("upload_file_minidump") != nullptr);
    EXPECT_TRUE(report == request.Part("upload_file_errorlog")->data) << "another report arrived";
    EXPECT_TRUE(dump == request.Part("upload_file_minidump")->data) << "another dump arrived";
}


std::string SceneStore(const SendingScene& scene)
{
    return ProgramStoreBelow(scene.Temp(), scene.Folder() + "\\TolvaneTest.exe");
}

std::string EarlierName(int nMinute)
{
    char szName[40];
    wsprintfA(szName, "20261224T%02d%02d00.000Z-%d", nMinute / 60, nMinute % 60, 100 + nMinute);
    return szName;
}

std::string EarlierReport(int i)
{
    return LaidOutReport("earlier crash " + std::to_string(i) + "\r\n");
}

bool TwoPrograms::SetUp(const std::string& tag)
{
    root = testsupport::MakeFreshFolder(tag);
    temp = root + "\\tmp";
    a = MakeHostFolder(root, "Program A", true);
    b = MakeHostFolder(root, "Program B", true);
    return collectorA.Start() && collectorB.Start() && testsupport::CreateFolderPath(temp)
           && WriteIni(a, collectorA.HttpUrl("/ok/a")) && WriteIni(b, collectorB.HttpUrl("/ok/b"));
}
