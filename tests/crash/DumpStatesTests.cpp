// The dump in every state, end to end: states where the platform's dump writer can't
// finish (a lock held, a broken heap, little stack, no address space, a writer that
// faults, waits or keeps busy) and plain faults where it can. Each must give a whole
// ErrorLog.txt, exit code -1 within its bound, and a Crash.dmp that dbghelp and
// Breakpad's processor read whole: the fault's thread and registers, each thread with
// its own, the host's CodeView record, no stream refused.
#include "Breakpad.h"
#include "ContextRegisters.h"
#include "CrashScenario.h"
#include "DumpContents.h"
#include "ReportChecks.h"
#include "TestFiles.h"
#include "WineX64Limits.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

// Who writes Crash.dmp: the platform's writer, the library's own in its place, or either
// (on a broken heap the platform's writer faults or not, by what the heap holds).
enum DumpWriter { kOwnWriter, kPlatformWriter, kEitherWriter };

struct DumpState {
    const char* pszName;  // the host's case
    DWORD dwCode;
    bool bAtKnownPlace;   // the host recorded the faulting instruction
    bool bReporterStart;  // the reporter can start in this state; others are not asserted
    DumpWriter writer;
    DWORD dwBoundMs;      // crash to exit
    // A platform dump that waits is given up this soon after the report was written
    // (0: not checked, the platform's writer finishes).
    DWORD dwDumpAfterReportMs;
    const char* pszNotOnX64 = nullptr;  // why the x64 tree can't put its host through it
};

// The reporter's start with a lock held or the heap broken is not this suite's: only
// the dump is asserted there.
const DumpState kStates[] = {
    {"exitfault", 0xC0000005, true, true, kPlatformWriter, 30000, 0},
    {"dumpslow", 0xC0000005, true, true, kPlatformWriter, 30000, 0},
    {"overflow", 0xC00000FD, false, true, kPlatformWriter, 30000, 0, kX64OverflowEndsProcess},
    {"thread", 0xC0000005, false, true, kPlatformWriter, 30000, 0},
    // Two threads waiting at one instruction: the code there must be in the memory list once.
    {"waitingalike", 0xC0000005, true, true, kPlatformWriter, 30000, 0},
    {"heaplock", 0xC0000005, true, false, kOwnWriter, 30000, 4000},
    {"allheapslock", 0xC0000005, true, false, kOwnWriter, 30000, 4000},
    {"peblock", 0xC0000005, true, false, kOwnWriter, 30000, 4000},
    {"loaderlock", 0xC0000005, true, false, kOwnWriter, 30000, 4000},
    {"heapbroken", 0xC0000005, true, false, kEitherWriter, 30000, 0, kX64HeapAssertionHangs},
    {"dumpfault", 0xC0000005, true, true, kOwnWriter, 30000, 0},
    {"dumphang", 0xC0000005, true, true, kOwnWriter, 30000, 4000},
    {"overflowdumpfault", 0xC00000FD, false, true, kOwnWriter, 30000, 0, kX64OverflowEndsProcess},
    {"dumphangwritten", 0xC0000005, true, true, kOwnWriter, 30000, 4000},
    {"littlestack", 0xC0000005, true, true, kPlatformWriter, 30000, 0},
    {"spacegone", 0xC0000005, true, true, kOwnWriter, 30000, 0, kX64SpaceNotUsedUp},
    {"space32mb", 0xC0000005, true, true, kOwnWriter, 30000, 0, kX64SpaceNotUsedUp},
    // dbghelp reads each module's debug information: 20-40 s for 100 here. On a loaded
    // machine it may seem stalled and the own dump takes its place; the reporter's start
    // then waits for the locks dbghelp still holds: not asserted.
    {"manymodules", 0xC0000005, true, false, kEitherWriter, 80000, 0},
    // The platform's writer keeping each thread's instruction window: two threads waiting
    // at one instruction give one range twice, which the mending must drop.
    {"waitingwindows", 0xC0000005, true, true, kPlatformWriter, 30000, 0},
    // The heap's lock let go 1.5 s after the fault: the writer's wait for it is seen
    // sooner, and the own dump takes its place.
    {"heaplockbrief", 0xC0000005, true, true, kOwnWriter, 30000, 4000},
    // A writer stopped outside every wait: given up once it has used no processor for 2 s.
    {"dumpsuspended", 0xC0000005, true, true, kOwnWriter, 30000, 4000},
};

void PrintTo(const DumpState& state, std::ostream* pOut) { *pOut << state.pszName; }

class DumpStates : public ::testing::TestWithParam<DumpState> {};

// Breakpad's names of the exception codes the table uses, as its -m output's Crash line gives them.
std::string BreakpadReason(DWORD dwCode)
{
    return dwCode == 0xC00000FD ? "EXCEPTION_STACK_OVERFLOW" : "EXCEPTION_ACCESS_VIOLATION_";
}

ULONGLONG LastWriteMs(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return ((static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime) /
           10000;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t nStart = 0;
    while (nStart < text.size()) {
        size_t nEnd = text.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = text.size();
        lines.push_back(text.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return lines;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t nStart = 0;
    for (;;) {
        size_t nBar = line.find('|', nStart);
        fields.push_back(line.substr(nStart, nBar == std::string::npos ? std::string::npos : nBar - nStart));
        if (nBar == std::string::npos)
            return fields;
        nStart = nBar + 1;
    }
}

// Everything the dump must hold, by dbghelp's reading and by Breakpad's.
void ExpectWholeDump(const CrashScenario& scenario, DWORD dwCode, ULONG_PTR dwFaultEip, DumpWriter writer)
{
    DumpException exception = ReadDumpException(scenario.DumpPath());
    ASSERT_TRUE(exception.bRead) << "no exception stream in " << scenario.DumpPath();
    EXPECT_EQ(dwCode, exception.dwCode);
    CrashScenario::ThreadRecord faulting = scenario.ReadThreadRecord();
    ASSERT_TRUE(faulting.bRead);
    EXPECT_EQ(faulting.dwThreadId, exception.dwThreadId);
    if (dwFaultEip != 0) {
        EXPECT_EQ(dwFaultEip, InstructionPointer(&exception.context));
    }

    DumpContents contents = ReadDumpContents(scenario.DumpPath());
    ASSERT_TRUE(contents.bRead) << "a list stream does not read";
    if (writer != kEitherWriter) {
        EXPECT_EQ(writer == kOwnWriter, contents.bMemoryInfo)
            << (writer == kPlatformWriter ? "the own dump in place of the platform's" : "the platform's dump, not the own");
    }
    EXPECT_GT(contents.nMemoryRanges, 0);
    // Breakpad's processor refuses a longer memory list whole.
    EXPECT_LE(contents.nMemoryRanges, 4096);
    if (contents.bMemoryInfo) {
        // The own dump's streams beyond the lists, in every state it is written in.
        EXPECT_EQ(static_cast<ULONG32>(MINIDUMP_MISC1_PROCESS_ID | MINIDUMP_MISC1_PROCESS_TIMES),
                  contents.miscInfo.Flags1);
        EXPECT_TRUE(contents.bUnloadedModules);
        EXPECT_TRUE(contents.bThreadInfo);
        EXPECT_EQ(contents.threads.size(), contents.threadFacts.size());
        bool bNtdllVersion = false;
        for (const DumpModuleEntry& module : contents.modules)
            bNtdllVersion |= module.name == "ntdll.dll" && module.version.dwSignature == VS_FFI_SIGNATURE;
        EXPECT_TRUE(bNtdllVersion) << "no version of ntdll.dll";
    }
    // The faulting thread is there with the fault's registers, and no other thread has a
    // stack pointer in its stack: each thread carries its own registers.
    int nInFaultingStack = 0;
    bool bFaultingThread = false;
    for (const DumpThreadEntry& thread : contents.threads) {
        if (thread.dwEsp >= faulting.dwStackAllocationBase && thread.dwEsp < faulting.dwStackBase)
            ++nInFaultingStack;
        EXPECT_GT(thread.dwStackBytes, 0u) << "thread " << thread.dwThreadId << " without its stack";
        EXPECT_TRUE(thread.dwEsp >= thread.dwStackStart && thread.dwEsp < thread.dwStackStart + thread.dwStackBytes)
            << "thread " << thread.dwThreadId << ": its stack pointer outside its stack";
        if (thread.dwThreadId == faulting.dwThreadId) {
            bFaultingThread = true;
            EXPECT_EQ(InstructionPointer(&exception.context), thread.dwEip);
            EXPECT_EQ(StackPointer(&exception.context), thread.dwEsp);
        }
    }
    EXPECT_TRUE(bFaultingThread);
    EXPECT_EQ(1, nInFaultingStack) << "a thread carries the faulting thread's registers";
    bool bHost = false;
    for (const DumpModuleEntry& module : contents.modules) {
        if (module.name != "CrashHost.exe")
            continue;
        bHost = true;
        std::string record = CodeViewRecordOfFile(scenario.hostPath);
        ASSERT_FALSE(record.empty()) << "the host has no CodeView record of its own";
        EXPECT_EQ(record, module.codeView) << "the host's CodeView record";
    }
    EXPECT_TRUE(bHost) << "no module entry for the host";

    StackwalkRun walk = RunStackwalk(scenario.DumpPath());
    ASSERT_TRUE(walk.bRan);
    // Its log says INFO of what a module lacks (the images name no debug file), and
    // ERROR of each stream or region it refuses.
    std::string refusals;
    for (const std::string& line : Lines(walk.errors)) {
        if (line.find(": ERROR: ") != std::string::npos)
            refusals += line + "\n";
    }
    EXPECT_EQ(0, walk.nExitCode) << refusals;
    EXPECT_EQ("", refusals);
    int nModuleLines = 0;
    std::string crashLine;
    std::vector<std::string> threadsWalked;
    for (const std::string& line : Lines(walk.out)) {
        std::vector<std::string> fields = Fields(line);
        if (fields[0] == "Module")
            ++nModuleLines;
        else if (fields[0] == "Crash")
            crashLine = line;
        else if (fields.size() > 2 && fields[1] == "0")
            threadsWalked.push_back(fields[0]);
    }
    EXPECT_EQ(static_cast<int>(contents.modules.size()), nModuleLines);
    EXPECT_EQ(contents.threads.size(), threadsWalked.size());
    std::vector<std::string> crash = Fields(crashLine);
    ASSERT_EQ(4u, crash.size()) << walk.out;
    EXPECT_EQ(0u, crash[1].find(BreakpadReason(dwCode))) << crashLine;
    // The crashing thread's index in the list: the faulting thread's.
    int nIndex = atoi(crash[3].c_str());
    ASSERT_GE(nIndex, 0);
    ASSERT_LT(static_cast<size_t>(nIndex), contents.threads.size());
    EXPECT_EQ(faulting.dwThreadId, contents.threads[nIndex].dwThreadId);
}

}  // namespace

TEST_P(DumpStates, WholeReportExitMinusOneAndADumpReadWhole)
{
    const DumpState& state = GetParam();
    if (NotOnThisTree(state.pszNotOnX64) != nullptr)
        GTEST_SKIP() << NotOnThisTree(state.pszNotOnX64);
    CrashScenario scenario = MakeCrashScenario(std::string("dump-") + state.pszName);
    ASSERT_FALSE(
        CopyProgram(ProgramPath("LoaderLockFixture.dll"), scenario.appDir, "LoaderLockFixture.dll").empty());
    ASSERT_FALSE(CopyProgram(ProgramPath("ModuleFixture.dll"), scenario.appDir, "ModuleFixture.dll").empty());
    DWORD dwStart = GetTickCount();
    RunResult run = scenario.Run(state.pszName, state.dwBoundMs + 30000);
    DWORD dwElapsed = GetTickCount() - dwStart;
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.finished) << "still running at the run's timeout";
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    EXPECT_LT(dwElapsed, state.dwBoundMs);
    EXPECT_EQ(std::string::npos, scenario.Events().find(" not ")) << "the host's state: " << scenario.Events();

    std::string report = scenario.Report();
    const std::string endMarker = kEndMarker;
    ASSERT_GE(report.size(), endMarker.size()) << "no whole " << scenario.ReportPath();
    EXPECT_EQ(endMarker, report.substr(report.size() - endMarker.size()));

    ULONG_PTR dwFaultEip = 0;
    std::string codeBytes;
    if (state.bAtKnownPlace) {
        ASSERT_TRUE(scenario.ReadFaultRecord(&dwFaultEip, &codeBytes));
    }
    ExpectWholeDump(scenario, state.dwCode, dwFaultEip, state.writer);
    if (state.dwDumpAfterReportMs != 0) {
        ULONGLONG nReport = LastWriteMs(scenario.ReportPath());
        ULONGLONG nDump = LastWriteMs(scenario.DumpPath());
        EXPECT_LT(nDump, nReport + state.dwDumpAfterReportMs) << "a dump waiting for a lock was given up late";
        std::string dump = ReadWholeFile(scenario.DumpPath());
        EXPECT_LT(dump.size(), 8u * 1024 * 1024) << "leftovers after the dump";
        EXPECT_EQ(dump.size(), dump.find_last_not_of('\xFF') + 1) << "the file ends in leftovers";
    }
    if (state.bReporterStart) {
        EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryState, DumpStates, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<DumpState>& info) { return std::string(info.param.pszName); });

// A platform writer that keeps the processor busy for ever is given up at the dump's
// longest bound: the own dump is written in its place and the reporter still starts.
TEST(DumpPastItsLongestBound, IsGivenUpForTheOwnDumpAndTheReporter)
{
    CrashScenario scenario = MakeCrashScenario("dump-busy");
    DWORD dwStart = GetTickCount();
    RunResult run = scenario.Run("dumpbusy", 120000);
    DWORD dwElapsed = GetTickCount() - dwStart;
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.finished) << "still running at the run's timeout";
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    EXPECT_GE(dwElapsed, 60000u) << "a dump that works is given its whole bound";
    EXPECT_LT(dwElapsed, 80000u);
    ULONG_PTR dwFaultEip = 0;
    std::string codeBytes;
    ASSERT_TRUE(scenario.ReadFaultRecord(&dwFaultEip, &codeBytes));
    ExpectWholeDump(scenario, 0xC0000005, dwFaultEip, kOwnWriter);
    EXPECT_EQ(scenario.ReporterStart("CrashHost.exe"), scenario.StubRecord());
}
