// The writer's side of the store, with real crash hosts under Wine: a crash never takes
// over an earlier crash's kept copy; the store stays bounded without any Tolvane; a
// program has one store under every spelling of its path and shares it with no other; a
// store of the earlier layout is still offered; a program in a folder the code page can't
// spell starts its Tolvane and names a path that opens; where no hard link can be made no
// empty folder is left.
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "ChildProcess.h"
#include "Collector.h"
#include "CrashFilePaths.h"
#include "KeptCrash.h"
#include "LinuxShell.h"
#include "ReporterWindow.h"
#include "SendingScene.h"
#include "StoreContents.h"
#include "StoreScene.h"
#include "TestFiles.h"
#include "TolvaneIds.h"

namespace {

std::string ReportLineNamingTheProgram(const std::string& report)
{
    for (const std::string& line : testsupport::SplitLines(report)) {
        if (line.find(", run by ") != std::string::npos)
            return line.substr(0, line.find(", run by "));
    }
    return "";
}

bool FolderExists(const std::string& path)
{
    DWORD dwAttributes = GetFileAttributesA(path.c_str());
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(KeptStore, ACrashWhoseKeptFolderCannotBeMadeLeavesTheEarlierCrashsCopyWhole)
{
    std::string root = testsupport::MakeFreshFolder("kept-deep");
    // Deep enough that a crash folder below the long program name's store does not fit a
    // path, while one below the short name's does.
    std::string temp = root + "\\t";
    while (temp.size() < 166)
        temp += "\\deeper-folder";
    temp.resize(166);
    if (temp.back() == '\\')
        temp.back() = 'x';
    ASSERT_TRUE(testsupport::CreateFolderPath(temp));
    HostFolder shortName = MakeHostFolder(root, "a", false);
    HostFolder longName = MakeHostFolder(root, "b", false);
    longName.host = testsupport::CopyProgram(shortName.host, longName.folder, "CrashHostOfALongName.exe");
    shortName.host = testsupport::CopyProgram(shortName.host, shortName.folder, "A.exe");
    ASSERT_FALSE(shortName.host.empty());
    ASSERT_FALSE(longName.host.empty());

    std::string firstReport, firstDump, secondReport, secondDump;
    ASSERT_TRUE(Crash(shortName, temp, &firstReport, &firstDump));
    std::string kept = OnlyStoredCrash(temp);
    ASSERT_FALSE(kept.empty()) << "the first crash is kept";
    ASSERT_TRUE(Crash(longName, temp, &secondReport, &secondDump));
    EXPECT_NE(std::string::npos, secondReport.find("CrashHostOfALongName.exe"));

    EXPECT_EQ(std::vector<std::string>{kept}, StoredCrashFolders(temp)) << "the second crash has no kept folder";
    EXPECT_TRUE(firstReport == testsupport::ReadWholeFile(kept + "\\" + kReportFileName))
        << "the earlier crash's kept report was rewritten";
    EXPECT_TRUE(firstDump == testsupport::ReadWholeFile(kept + "\\" + kDumpFileName))
        << "the earlier crash's kept dump was rewritten";
    testsupport::RemoveFolderTree(root);
}

// Crash folders laid out in the program's store, as the writer and Tolvane leave them.
struct LaidOutCrash {
    int nMinute;
    const char* pszExtra;  // a file besides the crash's own, or null
    bool bKeptAfterPruning;
};

std::string MinuteName(int nMinute)
{
    char szName[40];
    wsprintfA(szName, "20261224T10%02d00.000Z-%d", nMinute, 100 + nMinute);
    return szName;
}

TEST(KeptStore, InstallPrunesTheStoreToTheNewestTwentyAsTolvaneDoes)
{
    std::string root = testsupport::MakeFreshFolder("kept-prune");
    std::string temp = root + "\\tmp";
    ASSERT_TRUE(testsupport::CreateFolderPath(temp));
    HostFolder host = MakeHostFolder(root, "Crash Host", false);
    std::string store = ProgramStoreBelow(temp, host.host);
    // 24 crashes: sent ones go first, then the oldest; a claimed one is counted but stays.
    std::vector<LaidOutCrash> crashes;
    for (int nMinute = 0; nMinute < 24; ++nMinute)
        crashes.push_back({nMinute, nullptr, true});
    crashes[5] = {5, kCrashIdFileName, false};
    crashes[20] = {20, kCrashIdFileName, false};
    // Tried but held by what is not the store's: its folder stays and still counts.
    crashes[0] = {0, "mine.txt", true};
    crashes[1] = {1, kClaimFileName, true};
    crashes[2].bKeptAfterPruning = false;
    crashes[3].bKeptAfterPruning = false;
    for (const LaidOutCrash& crash : crashes) {
        std::string folder = LayOutStoredCrash(store, MinuteName(crash.nMinute), LaidOutReport(), "MDMP", nullptr);
        if (crash.pszExtra) {
            ASSERT_TRUE(testsupport::WriteWholeFile(folder + "\\" + crash.pszExtra, "x"));
        }
    }
    // Not the store's: a folder of another name.
    ASSERT_TRUE(testsupport::CreateFolderPath(store + "\\Notes"));
    ASSERT_TRUE(testsupport::WriteWholeFile(store + "\\Notes\\keep.txt", "mine"));

    testsupport::RunOptions options;
    options.tempFolder = temp;
    testsupport::RunResult result = testsupport::RunProgram(host.host, "nofault", options);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(3u, result.exitCode) << "a plain end";

    std::vector<std::string> expected;
    for (const LaidOutCrash& crash : crashes) {
        if (crash.bKeptAfterPruning)
            expected.push_back(store + "\\" + MinuteName(crash.nMinute));
    }
    expected.push_back(store + "\\Notes");
    EXPECT_EQ(expected, StoredCrashFolders(temp));
    EXPECT_EQ("mine", testsupport::ReadWholeFile(store + "\\Notes\\keep.txt"));
    EXPECT_EQ("x", testsupport::ReadWholeFile(store + "\\" + MinuteName(0) + "\\mine.txt"));
    EXPECT_EQ(LaidOutReport(), testsupport::ReadWholeFile(store + "\\" + MinuteName(1) + "\\" + kReportFileName));
    testsupport::RemoveFolderTree(root);
}

TEST(KeptStore, TheSameProgramUnderItsShortAndItsLongPathKeepsOneStore)
{
    std::string root = testsupport::MakeFreshFolder("kept-spellings");
    std::string temp = root + "\\tmp";
    ASSERT_TRUE(testsupport::CreateFolderPath(temp));
    HostFolder host = MakeHostFolder(root, "A Folder Of A Long Name", false);
    char szShort[MAX_PATH] = {};
    ASSERT_NE(0u, GetShortPathNameA(host.host.c_str(), szShort, MAX_PATH));
    ASSERT_NE(host.host, std::string(szShort)) << "the platform gives the folder no short name";
    // Wine names an image started under its short path by the long one; Windows keeps
    // the spelling it was started with, which the name must see through.
    WCHAR wszShort[MAX_PATH], wszLong[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, szShort, -1, wszShort, MAX_PATH);
    MultiByteToWideChar(CP_ACP, 0, host.host.c_str(), -1, wszLong, MAX_PATH);
    char szFromShort[kProgramStoreNameSize], szFromLong[kProgramStoreNameSize];
    ASSERT_TRUE(MakeProgramStoreName(wszShort, szFromShort));
    ASSERT_TRUE(MakeProgramStoreName(wszLong, szFromLong));
    EXPECT_STREQ(szFromLong, szFromShort);
    EXPECT_EQ(0u, std::string(szFromShort).find("CrashHost.exe-")) << "the long file name is shown";
    HostFolder viaShortPath = host;
    viaShortPath.host = szShort;
    std::string report, dump;
    ASSERT_TRUE(Crash(viaShortPath, temp, &report, &dump));
    ASSERT_TRUE(Crash(host, temp, &report, &dump));
    // Under another case too: one program, one store.
    HostFolder viaOtherCase = host;
    CharUpperBuffA(&viaOtherCase.host[0], static_cast<DWORD>(viaOtherCase.host.size()));
    ASSERT_TRUE(Crash(viaOtherCase, temp, &report, &dump));

    std::vector<std::string> folders = StoredCrashFolders(temp);
    ASSERT_EQ(3u, folders.size());
    for (const std::string& folder : folders)
        EXPECT_EQ(0u, folder.find(ProgramStoreBelow(temp, host.host) + "\\")) << folder;
    testsupport::RemoveFolderTree(root);
}

// Eight letters and digits, the next of a fixed sequence. Sequential numbers would not do:
// the hash's structure leaves some roots with no two of two million numbers colliding.
std::string NextCandidateFolder(unsigned int* pnState)
{
    const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = "p";
    for (int i = 0; i < 8; ++i) {
        *pnState = *pnState * 1103515245u + 12345u;
        name += kAlphabet[((*pnState >> 16) & 0x7FFF) % 36];
    }
    return name;
}

// Two folders below the root whose hosts' paths have one name in the earlier 32-bit hash
// (the first such pair comes after about 80,000 names, as for a random hash).
bool FindFoldersCollidingInTheOldHash(const std::string& root, std::string* pFirst, std::string* pSecond)
{
    std::unordered_map<std::string, std::string> seen;
    char szName[kProgramStoreNameSize];
    unsigned int nState = 12345;
    for (int i = 0; i < (1 << 21); ++i) {
        std::string candidate = NextCandidateFolder(&nState);
        MakeOldProgramStoreName((root + "\\" + candidate + "\\CrashHost.exe").c_str(), szName);
        auto found = seen.emplace(szName, candidate);
        if (!found.second && found.first->second != candidate) {
            *pFirst = found.first->second;
            *pSecond = candidate;
            return true;
        }
    }
    return false;
}

TEST(KeptStore, TwoProgramsWhosePathsCollideInTheOldHashKeepTwoStores)
{
    std::string root = testsupport::MakeFreshFolder("kept-collide");
    std::string temp = root + "\\tmp";
    ASSERT_TRUE(testsupport::CreateFolderPath(temp));
    std::string first, second;
    ASSERT_TRUE(FindFoldersCollidingInTheOldHash(root, &first, &second));
    HostFolder a = MakeHostFolder(root, first, false);
    HostFolder b = MakeHostFolder(root, second, false);
    char szOldA[kProgramStoreNameSize], szOldB[kProgramStoreNameSize];
    MakeOldProgramStoreName(a.host.c_str(), szOldA);
    MakeOldProgramStoreName(b.host.c_str(), szOldB);
    ASSERT_STREQ(szOldA, szOldB);

    std::string report, dump;
    ASSERT_TRUE(Crash(a, temp, &report, &dump));
    ASSERT_TRUE(Crash(b, temp, &report, &dump));
    std::vector<std::string> folders = StoredCrashFolders(temp);
    ASSERT_EQ(2u, folders.size());
    EXPECT_NE(ProgramStoreBelow(temp, a.host), ProgramStoreBelow(temp, b.host));
    for (const HostFolder& host : {a, b}) {
        std::string store = ProgramStoreBelow(temp, host.host) + "\\";
        int nInStore = 0;
        for (const std::string& folder : folders)
            nInStore += folder.compare(0, store.size(), store) == 0;
        EXPECT_EQ(1, nInStore) << host.host;
    }
    testsupport::RemoveFolderTree(root);
}

TEST(KeptStore, AnUnsentCrashInAStoreOfTheEarlierLayoutIsOfferedAndSent)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    std::string root = testsupport::MakeFreshFolder("kept-old-layout");
    std::string temp = root + "\\tmp";
    ASSERT_TRUE(testsupport::CreateFolderPath(temp));
    HostFolder host = MakeHostFolder(root, "Crash Host", true);
    ASSERT_TRUE(WriteIni(host, collector.HttpUrl("/ok/old")));
    char szOld[kProgramStoreNameSize];
    ASSERT_TRUE(MakeOldProgramStoreName(host.host.c_str(), szOld));
    std::string oldStore = StoreFolderBelow(temp) + "\\" + szOld;
    std::string oldReport = LaidOutReport() + "kept by an earlier version\r\n";
    LayOutStoredCrash(oldStore, MinuteName(7), oldReport, "MDMP earlier", nullptr);
    LayOutStoredCrash(oldStore, MinuteName(8), LaidOutReport(), "MDMP sent", "an-id");

    std::string report, dump;
    ASSERT_TRUE(Crash(host, temp, &report, &dump));
    ReporterWindow window;
    ASSERT_TRUE(window.AttachByReportPath(testsupport::ReportPathBelow(temp), 30000));
    EXPECT_NE(std::string::npos, window.Text(IDC_SEND_LINE).find(EarlierLine(1))) << window.Text(IDC_SEND_LINE);
    window.Click(IDC_SEND);
    EXPECT_EQ(0u, WaitForSendOutcome(window, kSendTimeoutMs).find("1 earlier crash went first. The report was sent."));
    CloseWindow(&window);
    std::vector<ReceivedRequest> requests = collector.RequestsTo("/ok/old");
    ASSERT_EQ(2u, requests.size());
    ExpectCrashFiles(requests[0], oldReport, "MDMP earlier");
    ExpectCrashFiles(requests[1], report, dump);
    EXPECT_FALSE(FolderExists(oldStore)) << "the earlier layout's folder is emptied into today's";
    std::string store = ProgramStoreBelow(temp, host.host);
    EXPECT_TRUE(testsupport::FileExists(store + "\\" + MinuteName(8) + "\\" + kCrashIdFileName));
    testsupport::RemoveFolderTree(root);
}

std::wstring Wide(const std::string& text)
{
    WCHAR wszText[MAX_PATH * 2];
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wszText, MAX_PATH * 2);
    return wszText;
}

typedef char*(CDECL* UnixFileNameFn)(LPCWSTR);

// The Linux path of a folder, as Wine maps it; "" when it can't say.
std::string UnixPathOf(const std::string& path)
{
    UnixFileNameFn pfnUnixName = reinterpret_cast<UnixFileNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    char* pszUnix = pfnUnixName ? pfnUnixName(Wide(path).c_str()) : nullptr;
    std::string unixPath = pszUnix ? pszUnix : "";
    if (pszUnix)
        HeapFree(GetProcessHeap(), 0, pszUnix);
    return unixPath;
}

// Runs the Linux command and waits for its end, told by a file it leaves.
bool RunLinux(const std::string& command, const std::string& doneFile)
{
    return testsupport::StartLinuxShell("(" + command + ") > '" + UnixPathOf(doneFile) + ".log' 2>&1; mv '" + UnixPathOf(doneFile) + ".log' '" + UnixPathOf(doneFile) + "'")
           && testsupport::WaitForFile(doneFile, "", 30000);
}

TEST(KeptStore, WhereTheStoreLiesOnAnotherVolumeNoEmptyFolderIsLeftAndTolvaneCopiesTheCrash)
{
    std::string root = testsupport::MakeFreshFolder("kept-volume");
    std::string temp = root + "\\tmp";
    std::string crashFolder = testsupport::CrashFolderBelow(temp);
    ASSERT_TRUE(testsupport::CreateFolderPath(crashFolder));
    // The store in a memory file system: no hard link reaches it from the crash folder.
    std::string unixCrash = UnixPathOf(crashFolder);
    ASSERT_FALSE(unixCrash.empty());
    std::string elsewhere = "/dev/shm/kept-volume-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(GetTickCount());
    // Undone however the test ends: the link first, so that nothing removes through it.
    struct Unlink {
        std::string command, root;
        ~Unlink()
        {
            EXPECT_TRUE(RunLinux(command, root + "\\unlinked"));
            testsupport::RemoveFolderTree(root);
        }
    } unlink{"rm -f '" + unixCrash + "/" + kStoreFolderName + "' && rm -rf '" + elsewhere + "'", root};
    ASSERT_TRUE(RunLinux("mkdir -p '" + elsewhere + "' && ln -s '" + elsewhere + "' '" + unixCrash + "/" +
                             kStoreFolderName + "'",
                         root + "\\linked"));
    ASSERT_TRUE(FolderExists(StoreFolderBelow(temp))) << testsupport::ReadWholeFile(root + "\\linked");
    HostFolder host = MakeHostFolder(root, "Crash Host", false);

    std::string report, dump;
    ASSERT_TRUE(Crash(host, temp, &report, &dump));
    EXPECT_TRUE(StoredCrashFolders(temp).empty()) << "a crash folder without its files: "
                                                  << StoredCrashFolders(temp)[0];

    // Its Tolvane then copies the crash into the store.
    testsupport::CopyProgram(testsupport::ProgramPath("Tolvane.exe"), host.folder, "Tolvane.exe");
    ASSERT_TRUE(Crash(host, temp, &report, &dump));
    {
        ReporterWindow window;
        ASSERT_TRUE(window.AttachByReportPath(testsupport::ReportPathBelow(temp), 30000));
        CloseWindow(&window);
    }
    std::string kept = OnlyStoredCrash(temp);
    ASSERT_FALSE(kept.empty());
    EXPECT_TRUE(report == testsupport::ReadWholeFile(kept + "\\" + kReportFileName));
    EXPECT_TRUE(dump == testsupport::ReadWholeFile(kept + "\\" + kDumpFileName));
}

// Wide counterparts of the test files' helpers, for a folder the code page can't spell.
void RemoveWideTree(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE hFind = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveWideTree(path + L"\\" + name);
            else
                DeleteFileW((path + L"\\" + name).c_str());
        } while (FindNextFileW(hFind, &found));
        FindClose(hFind);
    }
    RemoveDirectoryW(path.c_str());
}

DWORD RunWide(const std::wstring& program, const std::wstring& fault, const std::string& temp)
{
    std::wstring commandLine = L"\"" + program + L"\" " + fault;
    std::string environment = testsupport::EnvironmentWithTempFolder(temp);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, &environment[0], NULL, &startup,
                        &process))
        return 0xDEAD;
    DWORD dwExitCode = 0xBAD;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &dwExitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return dwExitCode;
}

// The reporter's process as prepared at install, and the fallback start when the
// platform refuses that.
struct ReporterStart {
    const char* pszName;
    const wchar_t* pszFault;
};

class CodePageFolders : public ::testing::TestWithParam<ReporterStart> {};

TEST_P(CodePageFolders, AProgramInAFolderTheCodePageCannotSpellStartsItsTolvaneAndNamesAPathThatOpens)
{
    std::string root = testsupport::MakeFreshFolder("kept-cyrillic");
    std::string temp = root + "\\tmp";
    ASSERT_TRUE(testsupport::CreateFolderPath(temp));
    // "Программа" (a program): no ANSI code page of the Latin scripts spells it.
    std::wstring folder = Wide(root) + L"\\\x041F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x0430";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), NULL));
    std::wstring host = folder + L"\\CrashHost.exe";
    ASSERT_TRUE(CopyFileW(Wide(testsupport::ProgramPath("CrashHost.exe")).c_str(), host.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Wide(testsupport::ProgramPath("Tolvane.exe")).c_str(), (folder + L"\\Tolvane.exe").c_str(),
                          FALSE));
    BOOL bUsedDefault = FALSE;
    char szAnsi[MAX_PATH * 2];
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, host.c_str(), -1, szAnsi, sizeof(szAnsi), NULL, &bUsedDefault);
    ASSERT_TRUE(bUsedDefault) << "the code page spells the folder: " << szAnsi;

    EXPECT_EQ(0xFFFFFFFFu, RunWide(host, GetParam().pszFault, temp));
    ReporterWindow window;
    ASSERT_TRUE(window.AttachByReportPath(testsupport::ReportPathBelow(temp), 30000)) << "Tolvane started";
    CloseWindow(&window);

    std::string report = testsupport::ReadWholeFile(testsupport::ReportPathBelow(temp));
    std::string programLine = ReportLineNamingTheProgram(report);
    EXPECT_EQ(std::string::npos, programLine.find('?')) << programLine;
    DWORD dwAttributes = GetFileAttributesA(programLine.c_str());
    EXPECT_TRUE(dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        << "the report's path opens the program: " << programLine;

    // The writer kept the crash in the store named after the Unicode path, and its Tolvane
    // found it there: one crash folder, in that store.
    char szStore[kProgramStoreNameSize];
    ASSERT_TRUE(MakeProgramStoreName(host.c_str(), szStore));
    std::vector<std::string> folders = StoredCrashFolders(temp);
    ASSERT_EQ(1u, folders.size());
    EXPECT_EQ(0u, folders[0].find(StoreFolderBelow(temp) + "\\" + szStore + "\\")) << folders[0];
    EXPECT_TRUE(report == testsupport::ReadWholeFile(folders[0] + "\\" + kReportFileName));
    RemoveWideTree(folder);
    testsupport::RemoveFolderTree(root);
}

const ReporterStart kReporterStarts[] = {{"prepared", L"write"}, {"fallback", L"preparedrefused"}};

INSTANTIATE_TEST_SUITE_P(KeptStore, CodePageFolders, ::testing::ValuesIn(kReporterStarts),
                         [](const ::testing::TestParamInfo<ReporterStart>& info) { return info.param.pszName; });

}  // namespace
