// The sections in real reports: the crash host faults in a fresh process with its own
// temporary folder, and the test reads the ErrorLog.txt it wrote.
#include "CrashFilePaths.h"
#include "ModuleReport.h"
#include "ReportCapture.h"
#include "SystemFigures.h"
#include "SystemSection.h"
#include "WindowsVersion.h"

#include "ChildProcess.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct HostRun {
    std::string folder;  // the host's copy, its reporter stand-in and its temporary folder
    std::string hostPath;
    testsupport::RunResult result;
    std::string report;
};

// Runs a copy of the crash host named hostName (a name of its own, so that per-program
// settings of one test reach no other).
HostRun RunHost(const std::string& hostName, const std::string& arguments)
{
    HostRun run;
    run.folder = testsupport::MakeFreshFolder("sections-report");
    run.hostPath = testsupport::CopyProgram(testsupport::ProgramPath("CrashHost.exe"), run.folder, hostName);
    testsupport::CopyProgram(testsupport::ProgramPath("RecordingStub.exe"), run.folder, "Tolvane.exe");
    testsupport::RunOptions options;
    options.tempFolder = run.folder + "\\tmp";
    testsupport::CreateFolderPath(options.tempFolder);
    run.result = testsupport::RunProgram(run.hostPath, arguments, options);
    run.report = testsupport::ReadWholeFile(testsupport::ReportPathBelow(options.tempFolder));
    return run;
}

// The lines of the system section: the eleven after the handler line.
std::vector<std::string> SystemLines(const std::string& report)
{
    std::vector<std::string> lines = SplitLines(report);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("Exception handler called in ", 0) == 0 && i + 12 <= lines.size())
            return std::vector<std::string>(lines.begin() + i + 1, lines.begin() + i + 12);
    }
    return {};
}

std::string OperatingSystemLine(const std::string& report)
{
    std::vector<std::string> lines = SystemLines(report);
    return lines.size() == 11 ? lines[2] : "<no system section>";
}

// The characters of the stack dump's character column, all lines joined.
std::string StackCharacters(const std::string& report)
{
    std::string characters;
    size_t start = report.find("\r\n\r\nStack:\r\n");
    if (start == std::string::npos)
        return characters;
    std::vector<std::string> lines = SplitLines(report.substr(start + 12));
    for (const std::string& line : lines) {
        if (line.empty())
            break;
        if (line.size() > 48)
            characters += line.substr(48);
    }
    return characters;
}

// Sets the release that Wine reports to one program, and removes it again.
class WineVersionFor {
public:
    WineVersionFor(const std::string& exeName, const char* pszVersion)
        : m_key("Software\\Wine\\AppDefaults\\" + exeName)
    {
        HKEY hKey = NULL;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, m_key.c_str(), 0, NULL, 0, KEY_SET_VALUE, NULL, &hKey, NULL) ==
            ERROR_SUCCESS) {
            RegSetValueExA(hKey, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(pszVersion),
                           lstrlenA(pszVersion) + 1);
            RegCloseKey(hKey);
        }
    }
    ~WineVersionFor()
    {
        RegDeleteValueA(HKEY_CURRENT_USER, m_key.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, m_key.c_str());
    }
    WineVersionFor(const WineVersionFor&) = delete;
    WineVersionFor& operator=(const WineVersionFor&) = delete;

private:
    std::string m_key;
};

bool ParseReportTime(const std::string& text, SYSTEMTIME* pTime)
{
    int nMonth, nDay, nYear, nHour, nMinute, nSecond;
    if (sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &nMonth, &nDay, &nYear, &nHour, &nMinute, &nSecond) != 6)
        return false;
    *pTime = SYSTEMTIME{static_cast<WORD>(nYear), static_cast<WORD>(nMonth), 0, static_cast<WORD>(nDay),
                        static_cast<WORD>(nHour), static_cast<WORD>(nMinute), static_cast<WORD>(nSecond), 0};
    return true;
}

LONGLONG Seconds(const SYSTEMTIME& st)
{
    FILETIME ft = {};
    SystemTimeToFileTime(&st, &ft);
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) / 10000000);
}

}  // namespace

TEST(SystemSectionReport, ElevenLinesWithTheHostsFigures)
{
    SYSTEMTIME stBefore = {};
    GetLocalTime(&stBefore);
    MemorySampler sampler;
    HostRun run = RunHost("SectionsSystem.exe", "write");
    const MemoryRange& seen = sampler.Stop();
    SYSTEMTIME stAfter = {};
    GetLocalTime(&stAfter);
    ASSERT_TRUE(run.result.finished);
    EXPECT_EQ(0xFFFFFFFFu, run.result.exitCode);
    std::vector<std::string> lines = SystemLines(run.report);
    ASSERT_EQ(11u, lines.size()) << run.report;

    // Line 1: the local time of the fault, between the host's start and its end.
    const std::string kTimePrefix = "Error occurred at ";
    ASSERT_EQ(0u, lines[0].rfind(kTimePrefix, 0)) << lines[0];
    ASSERT_EQ('.', lines[0].back());
    SYSTEMTIME stFault = {};
    ASSERT_TRUE(ParseReportTime(lines[0].substr(kTimePrefix.size()), &stFault)) << lines[0];
    EXPECT_LE(Seconds(stBefore) - 2, Seconds(stFault));
    EXPECT_GE(Seconds(stAfter), Seconds(stFault));

    char szUser[256] = {};
    DWORD dwUser = sizeof(szUser);
    GetUserNameA(szUser, &dwUser);
    EXPECT_EQ(run.hostPath + ", run by " + szUser + ".", lines[1]);

    char szName[kWindowsNameSize] = {};
    char szVersion[kWindowsVersionSize] = {};
    int nCode = 0;
    ClassifyWindowsVersion(szName, &nCode, szVersion);
    EXPECT_EQ(std::string("Operating system:  ") + szName + " (" + szVersion + ").", lines[2]);

    // Free figures move with what else runs; the host's address space is not the test's.
    ExpectPlatformFigures(lines, seen, 10, 1024, 512);
}

TEST(SystemSectionReport, OperatingSystemLineNamesTheReleaseWineReports)
{
    struct Case {
        const char* pszExe;
        const char* pszWineVersion;  // none: Wine's default
        const char* pszLine;
    };
    const Case kCases[] = {
        {"SectionsWineDefault.exe", nullptr, "Operating system:  Windows 7 (6.1.7601)."},
        {"SectionsWinXp.exe", "winxp", "Operating system:  Windows XP (5.1.2600)."},
        {"SectionsWin2003.exe", "win2003", "Operating system:  Windows 2003 Server (5.2.3790)."},
        {"SectionsVista.exe", "vista", "Operating system:  Windows Vista (6.0.6002)."},
        // Wine 8.0 swaps the product types of these two settings (GetVersionExA and
        // RtlGetVersion alike): win7 reports a server, win2008r2 a workstation.
        {"SectionsWin7.exe", "win7", "Operating system:  Windows Server 2008 R2 (6.1.7601)."},
        {"SectionsWin2008R2.exe", "win2008r2", "Operating system:  Windows 7 (6.1.7601)."},
        {"SectionsWin8.exe", "win8", "Operating system:  Windows 8 (6.2.9200)."},
        // The crash host declares no release in a manifest: GetVersionExA tells it 6.2.9200
        // on these two, as Windows does. (Wine 8.0 has no Windows 11 setting.)
        {"SectionsWin81.exe", "win81", "Operating system:  Windows 8.1 (6.3.9600)."},
        {"SectionsWin10.exe", "win10", "Operating system:  Windows 10 (10.0.18362)."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszExe);
        std::unique_ptr<WineVersionFor> version;
        if (c.pszWineVersion)
            version.reset(new WineVersionFor(c.pszExe, c.pszWineVersion));
        HostRun run = RunHost(c.pszExe, "write");
        EXPECT_EQ(c.pszLine, OperatingSystemLine(run.report));
    }
}

TEST(StackSectionReport, ShowsTheHostsStackMarkers)
{
    HostRun run = RunHost("SectionsMarkers.exe", "write markers");
    ASSERT_TRUE(run.result.finished);
    std::string characters = StackCharacters(run.report);
    ASSERT_FALSE(characters.empty()) << run.report;
    // Innermost frame first: the stack grows downwards and the dump goes upwards.
    size_t nFault = characters.find("0001AAAA");
    size_t nInner = characters.find("0002AAAC");
    size_t nMiddle = characters.find("0002AAAB");
    size_t nOuter = characters.find("0002AAAA");
    ASSERT_NE(std::string::npos, nFault) << run.report;
    ASSERT_NE(std::string::npos, nInner);
    ASSERT_NE(std::string::npos, nMiddle);
    ASSERT_NE(std::string::npos, nOuter);
    EXPECT_LT(nFault, nInner);
    EXPECT_LT(nInner, nMiddle);
    EXPECT_LT(nMiddle, nOuter);
    // The dump's last line, its closing empty line, then the first entry.
    size_t nList = run.report.find("\r\n\r\nModule 1\r\n");
    ASSERT_NE(std::string::npos, nList);
    EXPECT_NE("\r\n", run.report.substr(nList - 2, 2)) << "more than one empty line";
}

TEST(ModuleListReport, EqualsTheImagesAnIndependentEnumerationFinds)
{
    std::string english = testsupport::ProgramPath("VerEnglish.dll");
    std::string none = testsupport::ProgramPath("VerNone.dll");
    std::string moved = testsupport::ProgramPath("VerMoved.dll");
    HostRun run = RunHost("SectionsModules.exe",
                          "write snapshot load=" + english + " load=" + none + " load=" + moved);
    ASSERT_TRUE(run.result.finished);

    // The host's Toolhelp snapshot, taken just before its fault: "base path" lines.
    std::vector<LoadedImage> images;
    for (const std::string& line : SplitLines(testsupport::ReadWholeFile(run.hostPath + ".modules"))) {
        char* pEnd = nullptr;
        ULONG_PTR dwBase = strtoull(line.c_str(), &pEnd, 16);
        if (pEnd && *pEnd == ' ')
            images.push_back({dwBase, std::string(pEnd + 1)});
    }
    ASSERT_GE(images.size(), 4u) << run.report;
    std::sort(images.begin(), images.end(),
              [](const LoadedImage& a, const LoadedImage& b) { return a.dwBase < b.dwBase; });

    size_t nEnd = run.report.find("\r\n===== [end of Crash\\ErrorLog.txt] =====\r\n");
    ASSERT_NE(std::string::npos, nEnd) << run.report;
    std::vector<ModuleEntryText> entries = ParseModuleEntries(run.report.substr(0, nEnd));
    ASSERT_EQ(images.size(), entries.size()) << run.report;
    bool bSawFixture = false;
    bool bSawMoved = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(images[i].path);
        EXPECT_EQ(static_cast<int>(i + 1), entries[i].nNumber);
        ModuleEntryText entry = entries[i];
        entry.lines = WithoutLoadedAtLine(entries[i].lines);
        ASSERT_EQ(12u, entry.lines.size());
        EXPECT_EQ(images[i].path, entry.lines[1]);
        // Where the image lies: at the base its header gives, or on the line after it.
        EXPECT_EQ(ExpectedLoadedAtLine(ShownImageBase(entry.lines), images[i].dwBase),
                  LoadedAtLineOf(entries[i].lines));
        ImageHeaderFields fields = ReadImageHeaderFields(entry.lines[1]);
        if (fields.bRead && fields.dwImageBase == ShownImageBase(entry.lines)) {
            EXPECT_EQ(ExpectedHeaderLine(fields), entry.lines[2]);
            EXPECT_EQ(ExpectedChecksumLine(fields), entry.lines[3]);
        }
        EXPECT_EQ(ExpectedFileLine(entry.lines[1]), entry.lines[4]);
        EXPECT_EQ("Version Information:", entry.lines[5]);
        EXPECT_EQ(ExpectedVersionLines(entry.lines[1]),
                  std::vector<std::string>(entry.lines.begin() + 6, entry.lines.begin() + 11));
        EXPECT_EQ("", entry.lines[11]);
        if (lstrcmpiA(entry.lines[1].c_str(), moved.c_str()) == 0) {
            bSawMoved = true;
            EXPECT_EQ(0x00400000u, ShownImageBase(entry.lines));
            EXPECT_NE("", LoadedAtLineOf(entries[i].lines));
        }
        if (lstrcmpiA(entry.lines[1].c_str(), english.c_str()) == 0) {
            bSawFixture = true;
            EXPECT_EQ("   Company:    Example Team", entry.lines[6]);
            EXPECT_EQ("   FileVer:    1.2.3.4", entry.lines[9]);
        }
    }
    EXPECT_TRUE(bSawFixture) << "the loaded fixture is missing";
    EXPECT_TRUE(bSawMoved) << "the moved fixture is missing";
    // On x86 the program's base (0x00400000) lies below every DLL's; on x64 (0x140000000)
    // above the moved fixture's.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(run.hostPath, entries[0].lines[1]) << "the program is the lowest image";
    } else {
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const ModuleEntryText& entry) { return entry.lines[1] == run.hostPath; }))
            << "the program is missing";
    }
}
