// The crash road's other ends, each in a host process of its own: with a debugger, a
// second fault, files that can't be created, odd names, deep and spaced folders.
#include "CrashScenario.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <dbghelp.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Runs host programs that fault on purpose and checks from outside what is left behind: exit code,
// report, dump, recorded events and the record of the stub that takes the reporter's place. Each
// test prepares a CrashScenario first, changing names, folders or held files, and then starts the
// host, usually with a word that picks the fault. Run shows the end state, while RunUnderDebugger
// also yields lines from which the order of traces and exceptions is read. An exit code of
// 0xFFFFFFFF means the fault was handled, and the exception's own code means it was left to the
// system.
const std::vector<std::string> kFullTraces = {
    "trace Brakmoor: Exception caught.\\n",
    "trace Brakmoor: Log file created.\\n",
    "trace Brakmoor: Writing minidump.\\r\\n",
    "trace Brakmoor: Minidump file created.\\n",
};

// The first trace is the same as in a full run, then the error ends the sequence, as no dump is
// tried without a report. Line ends appear here as a backslash and a letter, not as control
// characters.
const std::vector<std::string> kErrorTraces = {
    "trace Brakmoor: Exception caught.\\n",
    "trace Brakmoor: Error creating exception report\\r\\n",
};

// "exception first|second <code> ..." lines, reduced to their chance and code.
std::vector<std::string> ExceptionChances(const std::vector<std::string>& lines)
{
    std::vector<std::string> chances;
    // The prefix is 10 characters long, so the inner search finds the space after the chance and
    // the outer one the space after the code. "exception first c0000005 00401000 1c" becomes
    // "exception first c0000005".
    for (const std::string& line : LinesStartingWith(lines, "exception "))
        chances.push_back(line.substr(0, line.find(' ', line.find(' ', 10) + 1)));
    return chances;
}

// Holds a file open with no sharing, as another program might.
class HeldFile {
public:
    // A share mode of 0 makes every other open fail until the handle is closed. The four bytes
    // written let a test see later that nobody replaced the content. Opening can fail, so IsOpen
    // has to be checked before relying on the lock.
    explicit HeldFile(const std::string& path)
        : m_hFile(CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL))
    {
        DWORD dwWritten = 0;
        WriteFile(m_hFile, "held", 4, &dwWritten, NULL);
    }
    ~HeldFile() { CloseHandle(m_hFile); }
    // A copy would close the same handle a second time.
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_hFile;
};

}  // namespace

TEST(CrashUnderDebugger, TracesInOrderBothFilesNoReporterAndTheFaultGoesOn)
{
    CrashScenario scenario = MakeCrashScenario("debugger");
    std::vector<std::string> lines;
    RunResult run = scenario.RunUnderDebugger("write", &lines);
    ASSERT_TRUE(run.finished);

    EXPECT_EQ(kFullTraces, LinesStartingWith(lines, "trace "));
    EXPECT_TRUE(FileExists(scenario.ReportPath()));
    EXPECT_TRUE(FileExists(scenario.DumpPath()));
    EXPECT_FALSE(FileExists(scenario.stubPath + ".cmdline")) << "reporter started";
    // The guarded entry's handler did not run: nothing was shut down.
    EXPECT_EQ("", scenario.Events());

    ULONG_PTR dwEip = 0;
    std::string codeBytes;
    ASSERT_TRUE(scenario.ReadFaultRecord(&dwEip, &codeBytes));
    std::vector<std::string> starts = LinesStartingWith(lines, "start ");
    ASSERT_EQ(1u, starts.size());
    std::string thread = starts[0].substr(6);
    std::vector<std::string> expected = {
        "exception first c0000005 " + HexWord(dwEip) + " " + thread,
        "exception second c0000005 " + HexWord(dwEip) + " " + thread,
    };
    EXPECT_EQ(expected, LinesStartingWith(lines, "exception "));
}

TEST(CrashTwice, SecondFaultWritesAndTracesNothing)
{
    CrashScenario scenario = MakeCrashScenario("twice");
    RunResult run = scenario.Run("twice");
    ASSERT_TRUE(run.finished);
    // The second fault found no handler: the process ended by it, not with -1.
    EXPECT_EQ(0xC0000094u, run.exitCode);
    std::string report = scenario.Report();
    EXPECT_EQ(0u, report.find("CrashHost caused an Access Violation (0xc0000005) \r\n"));
    EXPECT_NE(std::string::npos, report.find("Exception handler called in CrashHost - first fault.\r\n"));
    // The second fault, 0xc0000094, is an integer division by zero. Its name in the report would
    // contain this word.
    EXPECT_EQ(std::string::npos, report.find("Divide"));
    EXPECT_EQ(0xC0000005u, ReadDumpException(scenario.DumpPath()).dwCode);
    EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());

    // A plain run yields no trace lines, so the same fault is run again under the debugger.
    std::vector<std::string> lines;
    scenario.RunUnderDebugger("twice", &lines);
    EXPECT_EQ(kFullTraces, LinesStartingWith(lines, "trace "));
    // The access violation has no second chance because a handler in the host took it. Only the
    // division reaches the second chance and ends the process.
    std::vector<std::string> chances = {"exception first c0000005", "exception first c0000094",
                                        "exception second c0000094"};
    EXPECT_EQ(chances, ExceptionChances(lines));
}

TEST(CrashFiles, ReportHeldOpenGivesTheErrorTraceNoDumpAndNoReporter)
{
    CrashScenario scenario = MakeCrashScenario("report-held");
    // The host would normally make this folder itself. It has to exist beforehand so that the
    // report's file can be created and held.
    ASSERT_TRUE(CreateFolderPath(scenario.CrashFolder()));
    // Stays open to the end of the test, so that both the plain run and the one under the debugger
    // meet the lock.
    HeldFile held(scenario.ReportPath());
    ASSERT_TRUE(held.IsOpen());

    RunResult run = scenario.Run("write");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0xC0000005u, run.exitCode) << "verdict 0 leaves the fault unhandled";
    EXPECT_FALSE(FileExists(scenario.DumpPath()));
    EXPECT_FALSE(FileExists(scenario.stubPath + ".cmdline"));
    // The platform's outermost handler ends the process by unwinding through the
    // guarded entry, whose termination block shuts the application down.
    EXPECT_EQ("ExitInstance\r\nAfxWinTerm\r\n", scenario.Events());

    std::vector<std::string> lines;
    scenario.RunUnderDebugger("write", &lines);
    EXPECT_EQ(kErrorTraces, LinesStartingWith(lines, "trace "));
    std::vector<std::string> chances = {"exception first c0000005", "exception second c0000005"};
    EXPECT_EQ(chances, ExceptionChances(lines));
}

TEST(CrashFiles, DumpHeldOpenStillGivesTheReportAndStartsTheReporter)
{
    CrashScenario scenario = MakeCrashScenario("dump-held");
    ASSERT_TRUE(CreateFolderPath(scenario.CrashFolder()));
    {
        // The inner block releases the file before its content is read below. While it is held,
        // reading would be refused too.
        HeldFile held(scenario.DumpPath());
        ASSERT_TRUE(held.IsOpen());
        RunResult run = scenario.Run("write");
        ASSERT_TRUE(run.finished);
        // A missing dump does not change the outcome: the fault still counts as handled, unlike
        // when the report can't be created.
        EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    }
    std::string report = scenario.Report();
    EXPECT_EQ(0u, report.find("CrashHost caused an Access Violation"));
    EXPECT_NE(std::string::npos, report.find("\r\n===== [end of Crash\\ErrorLog.txt] =====\r\n"));
    // The old content is still there, so the dump was neither written nor emptied.
    EXPECT_EQ("held", ReadWholeFile(scenario.DumpPath()));
    EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());
}

TEST(CrashNames, ProgramNameIsCutAtTheLastDotOnly)
{
    CrashScenario scenario = MakeCrashScenario("dots", "app", "my.tool.exe");
    RunResult run = scenario.Run("write");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    // The name loses only ".exe" and keeps its first dot, while the module is given with its
    // extension.
    EXPECT_EQ(0u, scenario.Report().find("my.tool caused an Access Violation (0xc0000005) \r\nin module my.tool.exe at "));
    EXPECT_EQ(scenario.ReporterStart("my.tool.exe"), scenario.StubRecord());
}

TEST(CrashNames, DirectoryWithSpacesStartsItsOwnTolvaneAndNoDecoy)
{
    CrashScenario scenario = MakeCrashScenario("spaces", "Program Files\\My Tools");
    // For a command line without quotes, CreateProcess tries the path cut at each space: first
    // "...\Program.exe", then "...\Program Files\My.exe". A stub is put at both places, so a wrong
    // start would leave its record there.
    std::string decoys[] = {scenario.root + "\\Program.exe", scenario.root + "\\Program Files\\My.exe"};
    for (const std::string& decoy : decoys)
        ASSERT_TRUE(CopyFileA(ProgramPath("RecordingStub.exe").c_str(), decoy.c_str(), FALSE));

    RunResult run = scenario.Run("write");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());
    for (const std::string& decoy : decoys)
        EXPECT_FALSE(FileExists(decoy + ".cmdline")) << decoy << " was started";
}

TEST(CrashPaths, TemporaryFolderTooDeepForTheReportTakesTheFailurePath)
{
    // Lengths of the temporary folder, without the backslash the platform adds: at 235
    // both folders can be made but the report's path does not fit its buffer; at 250 the
    // Crash folder's name does not fit either; at 253 not even the crash folder's.
    for (size_t nLength : {235u, 250u, 253u}) {
        SCOPED_TRACE(nLength);
        CrashScenario scenario = MakeCrashScenario("deep-temp");
        // The path is filled up with folder names of at most 40 letters, each followed by a
        // backslash, until the wanted length is reached or passed by one.
        std::string temp = scenario.root + "\\";
        while (temp.size() < nLength)
            temp += std::string(nLength - temp.size() > 40 ? 40 : nLength - temp.size(), 't') + "\\";
        // With 10 characters to go, the last round adds 10 letters and a backslash, and this cuts
        // the backslash off again.
        temp.resize(nLength);
        // With exactly 41 to go, the round's own backslash lands on the last place. Turning it
        // into a letter keeps the length and leaves no trailing backslash.
        if (temp.back() == '\\')
            temp.back() = 'u';
        scenario.tempDir = temp;
        CreateFolderPath(temp);  // too long for the platform beyond 248: then it stays missing

        std::vector<std::string> lines;
        RunResult run = scenario.RunUnderDebugger("write", &lines);
        ASSERT_TRUE(run.finished);
        // All three lengths must end in the same way as a report that can't be opened: error
        // trace, no reporter, fault left unhandled.
        EXPECT_EQ(kErrorTraces, LinesStartingWith(lines, "trace "));
        EXPECT_EQ(std::vector<std::string>({"exit c0000005"}), LinesStartingWith(lines, "exit "));

        run = scenario.Run("write");
        EXPECT_EQ(0xC0000005u, run.exitCode);
        EXPECT_FALSE(FileExists(scenario.stubPath + ".cmdline"));
    }
}

TEST(CrashPaths, ExecutableDirectoryDeeperThanAPathStillStartsTheReporter)
{
    // The reporter's command line is 10 chars longer than the executable's path: at 252
    // it needs 262 with its terminator, past MAX_PATH; at 259 the reporter's own path has
    // 257. (Wine 8 can't start an executable whose path is longer than MAX_PATH: its
    // loader fails to open it, c0000135.)
    for (size_t nPathLength : {252u, 259u}) {
        SCOPED_TRACE(nPathLength);
        CrashScenario scenario = MakeCrashScenario("deep-app");
        // The backslash and file name take 14 characters, which leaves 238 for the directory at
        // 252 and 245 at 259.
        const size_t nDirLength = nPathLength - std::string("\\CrashHost.exe").size();
        // Each round adds a backslash and up to 40 letters, and the subtraction of 1 pays for the
        // backslash. With 100 characters missing the rounds add 41, 41 and 18.
        std::string dir = scenario.root;
        while (dir.size() < nDirLength)
            dir += "\\" + std::string(std::min<size_t>(40, nDirLength - dir.size() - 1), 'a');
        ASSERT_TRUE(CreateFolderPath(dir));
        // Directory, host and stub have to move together, because the reporter is looked for
        // beside the executable.
        scenario.appDir = dir;
        scenario.hostPath = CopyProgram(ProgramPath("CrashHost.exe"), dir, "CrashHost.exe");
        scenario.stubPath = CopyProgram(ProgramPath("RecordingStub.exe"), dir, "Tolvane.exe");
        // Without the exact length the run would no longer touch the limits it is meant for.
        ASSERT_EQ(nPathLength, scenario.hostPath.size());

        RunResult run = scenario.Run("write");
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
        EXPECT_EQ(0u, scenario.Report().find("CrashHost caused an Access Violation (0xc0000005) \r\n"
                                             "in module CrashHost.exe at "));
        EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());
    }
}

TEST(CrashPaths, DllOnAPathLongerThanMaxPathIsNamedWholeInTheHeader)
{
    // A file name of 200 chars, in folders that take its path past 300: a name cut from
    // a path cut at MAX_PATH would be a folder's, or the file name's first part.
    CrashScenario scenario = MakeCrashScenario("deep-dll");
    // 196 letters and the extension make 200 characters, still within the 255 allowed for a single
    // name.
    const std::string dllName = std::string(196, 'd') + ".dll";
    // This prefix lets the wide file functions go beyond MAX_PATH. It also switches off path
    // normalisation, so the path has to be absolute and use backslashes only.
    std::wstring folder = L"\\\\?\\";
    // Widens character by character, which is right only for plain ASCII paths.
    std::wstring root(scenario.root.begin(), scenario.root.end());
    folder += root;
    // CreateDirectoryW makes one level per call, so each folder is created before the next is
    // added. The prefix, three folders and the file name come to 4 + 123 + 201 = 328 characters
    // even before the root is counted.
    for (int i = 0; i < 3; ++i) {
        folder += L"\\" + std::wstring(40, L'f');
        CreateDirectoryW(folder.c_str(), NULL);
    }
    std::wstring dllPath = folder + L"\\" + std::wstring(dllName.begin(), dllName.end());
    std::string source = ProgramPath("FaultExportFixture.dll");
    ASSERT_TRUE(CopyFileW(std::wstring(source.begin(), source.end()).c_str(), dllPath.c_str(), FALSE));
    ASSERT_GT(dllPath.size(), 300u);

    RunResult run = scenario.Run("dllexport loadwide=" + std::string(dllPath.begin(), dllPath.end()));
    ASSERT_TRUE(run.finished);
    // Nothing may be recorded before the shutdown events. If there are none, find gives npos and
    // the whole text is compared, so stray entries still show.
    EXPECT_EQ("", scenario.Events().substr(0, scenario.Events().find("ExitInstance")));
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    const std::string opening =
        "CrashHost caused an Access Violation (0xc0000005) \r\nin module " + dllName + " at ";
    EXPECT_EQ(opening, scenario.Report().substr(0, opening.size()));
    EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());
}

TEST(CrashShutdown, AfterAFaultTheMainWindowClosesAndTheApplicationEndsOnce)
{
    struct Case {
        const char* pszFault;
        const char* pszEvents;
    };
    // Only the "window" fault has a main window to close, and its WM_CLOSE must come before the
    // application ends. Comparing the whole text also shows that no event happens twice.
    const Case cases[] = {
        {"window", "WM_CLOSE\r\nExitInstance\r\nAfxWinTerm\r\n"},
        {"write", "ExitInstance\r\nAfxWinTerm\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFault);
        CrashScenario scenario = MakeCrashScenario(std::string("shutdown-") + c.pszFault);
        RunResult run = scenario.Run(c.pszFault);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
        EXPECT_EQ(c.pszEvents, scenario.Events());
        EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());
    }
}

TEST(CrashLibrary, PlainWin32ProgramWithoutTheFrameworkGetsItsReport)
{
    CrashScenario scenario = MakeCrashScenario("plain");
    // Only the host is exchanged. The stub stays in the same folder, where this program has to
    // find it as well.
    scenario.hostPath = CopyProgram(ProgramPath("PlainCrashHost.exe"), scenario.appDir, "PlainCrashHost.exe");
    RunResult run = scenario.Run("");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    std::string report = scenario.Report();
    EXPECT_EQ(0u, report.find("PlainCrashHost caused an Access Violation (0xc0000005) \r\n"
                              "in module PlainCrashHost.exe at "));
    // The name after the dash is the guard's, here the program's own WinMain.
    EXPECT_NE(std::string::npos, report.find("\r\nException handler called in PlainCrashHost - WinMain.\r\n"));
    EXPECT_EQ(ReadDumpException(scenario.DumpPath()).dwCode, 0xC0000005u);
    EXPECT_EQ(scenario.ReporterStart("PlainCrashHost.exe"), scenario.StubRecord());
}

TEST(CrashNames, ExecutableAtTheDriveRootStartsTolvaneBesideIt)
{
    // The directory of C:\name.exe is "C:", with no backslash left in it.
    CrashScenario scenario = MakeCrashScenario("drive-root");
    // The drive root is shared by everything on the machine, so the process id keeps this host's
    // name from meeting another's.
    std::string hostName = "CrashHostAtRoot-" + std::to_string(GetCurrentProcessId()) + ".exe";
    scenario.appDir = "C:";
    scenario.hostPath = CopyProgram(ProgramPath("CrashHost.exe"), "C:", hostName);
    scenario.stubPath = CopyProgram(ProgramPath("RecordingStub.exe"), "C:", "Tolvane.exe");
    ASSERT_FALSE(scenario.hostPath.empty());
    ASSERT_FALSE(scenario.stubPath.empty());
    // A record left at the root by an earlier run would otherwise pass for one written by this
    // run.
    DeleteFileA((scenario.stubPath + ".cmdline").c_str());

    // From here on the checks are EXPECT, not ASSERT, so that a failure still reaches the loop
    // that removes the files from the root.
    RunResult run = scenario.Run("write");
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    EXPECT_EQ(scenario.ReporterStart(hostName), scenario.StubRecord());
    for (const std::string& file : {scenario.hostPath, scenario.hostPath + ".fault", scenario.hostPath + ".events",
                                    scenario.stubPath, scenario.stubPath + ".cmdline"})
        DeleteFileA(file.c_str());
}

TEST(CrashFiles, EachReportReplacesTheFilesOfAnEarlierOne)
{
    CrashScenario scenario = MakeCrashScenario("replace");
    ASSERT_TRUE(CreateFolderPath(scenario.CrashFolder()));
    // Longer than anything the new crash writes, so that any old byte left would show.
    const std::string old(4 * 1024 * 1024, 'o');
    ASSERT_TRUE(WriteWholeFile(scenario.ReportPath(), old));
    ASSERT_TRUE(WriteWholeFile(scenario.DumpPath(), old));

    RunResult run = scenario.Run("write");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    std::string report = scenario.Report();
    EXPECT_EQ(0u, report.find("CrashHost caused an Access Violation"));
    // Four in a row, since a single letter o occurs in ordinary report text.
    EXPECT_EQ(std::string::npos, report.find("oooo"));
    std::string dump = ReadWholeFile(scenario.DumpPath());
    // Every minidump starts with this signature, so the old bytes are gone from the front.
    EXPECT_EQ(0u, dump.find("MDMP"));
    // A dump written over the old file without emptying it would keep the full 4 MB length.
    EXPECT_LT(dump.size(), old.size());
    EXPECT_TRUE(ReadDumpException(scenario.DumpPath()).bRead);
}

TEST(CrashFiles, AfterAReportThatCouldNotBeCreatedALaterFaultWritesAndTracesNothing)
{
    // "twice": a fault reported by a guard of the host's own, then a second fault that
    // reaches the guarded entry. The first report fails: the second gets none either.
    CrashScenario scenario = MakeCrashScenario("held-twice");
    ASSERT_TRUE(CreateFolderPath(scenario.CrashFolder()));
    // Held through the whole run, so a second attempt at the report would fail too, and would show
    // as a second pair of error traces.
    HeldFile held(scenario.ReportPath());
    ASSERT_TRUE(held.IsOpen());

    std::vector<std::string> lines;
    RunResult run = scenario.RunUnderDebugger("twice", &lines);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(kErrorTraces, LinesStartingWith(lines, "trace "));
    // The host's own guard still takes the first fault although its report failed, so only the
    // division gets a second chance.
    std::vector<std::string> chances = {"exception first c0000005", "exception first c0000094",
                                        "exception second c0000094"};
    EXPECT_EQ(chances, ExceptionChances(lines));
    EXPECT_FALSE(FileExists(scenario.DumpPath()));
}

TEST(CrashReporter, StartsShownWithTheDumpOfTheNormalKind)
{
    CrashScenario scenario = MakeCrashScenario("startup");
    RunResult run = scenario.Run("write");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    // STARTF_USESHOWWINDOW with SW_SHOW.
    EXPECT_EQ("flags 00000001 show 5\r\n", ReadWholeFile(scenario.stubPath + ".startup"));
    // The header's Flags hold the dump's type: MiniDumpNormal.
    std::string dump = ReadWholeFile(scenario.DumpPath());
    // The header is read straight from the file's bytes, so a shorter file has to stop the test
    // here.
    ASSERT_GE(dump.size(), sizeof(MINIDUMP_HEADER));
    // MiniDumpNormal is 0, so a dump of any larger kind would show as a bit set in Flags.
    EXPECT_EQ(static_cast<ULONG64>(MiniDumpNormal), reinterpret_cast<const MINIDUMP_HEADER*>(dump.data())->Flags);
}
