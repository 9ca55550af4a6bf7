// The platform writer's dump and the library's own, of one fault, side by side: for each
// way of dying of the dump-state and hostile-state suites in which the platform's writer
// finishes, the host writes the own dump too (beside itself), and a collector's readers
// must find the same in both. The own dump's streams beyond the platform's are checked
// on their own.
#include "Breakpad.h"
#include "CrashScenario.h"
#include "DumpContents.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>

using namespace testsupport;

namespace {

struct BothWritersCase {
    const char* pszName;
    const char* pszHost;
    const char* pszCase;
    // On a broken heap or with many modules the platform's writer may not finish: then
    // there is only the own dump, and nothing to hold side by side.
    bool bPlatformMayFail;
};

const BothWritersCase kCases[] = {
    {"write", "CrashHost.exe", "write", false},
    {"exitfault", "CrashHost.exe", "exitfault", false},
    {"dumpslow", "CrashHost.exe", "dumpslow", false},
    {"overflow", "CrashHost.exe", "overflow", false},
    {"thread", "CrashHost.exe", "thread", false},
    {"waitingalike", "CrashHost.exe", "waitingalike", false},
    {"littlestack", "CrashHost.exe", "littlestack", false},
    {"heapbroken", "CrashHost.exe", "heapbroken", true},
    {"manymodules", "CrashHost.exe", "manymodules", true},
    {"reporterfault", "CrashHost.exe", "reporterfault", false},
    // A stuck debug-output monitor is the whole Wine session's: these run alone.
    {"monitorstuck", "CrashHost.exe", "monitorstuck", false},
    {"monitornotready", "CrashHost.exe", "monitornotready", false},
    {"ctorfault", "CrashHost.exe", "ctorfault", false},
    {"plain_ctorfault", "PlainCrashHost.exe", "ctorfault", false},
};

const DWORD kCodeBytes = 16;

void PrintTo(const BothWritersCase& state, std::ostream* pOut) { *pOut << state.pszName; }

class BothWriters : public ::testing::TestWithParam<BothWritersCase> {};

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// The registers a walk starts from, and the rest of the integer and segment state.
void ExpectSameRegisters(const CONTEXT& platform, const CONTEXT& own, DWORD dwThreadId)
{
    SCOPED_TRACE("thread " + std::to_string(dwThreadId));
    const DWORD CONTEXT::*kRegisters[] = {&CONTEXT::Eip, &CONTEXT::Esp, &CONTEXT::Ebp, &CONTEXT::Eax, &CONTEXT::Ebx,
                                          &CONTEXT::Ecx, &CONTEXT::Edx, &CONTEXT::Esi, &CONTEXT::Edi,
                                          &CONTEXT::EFlags, &CONTEXT::SegCs, &CONTEXT::SegSs, &CONTEXT::SegDs,
                                          &CONTEXT::SegEs, &CONTEXT::SegFs, &CONTEXT::SegGs};
    for (const DWORD CONTEXT::*pRegister : kRegisters)
        EXPECT_EQ(platform.*pRegister, own.*pRegister);
}

void ExpectSameContents(const DumpContents& platform, const DumpContents& own)
{
    ASSERT_EQ(platform.threads.size(), own.threads.size());
    for (const DumpThreadEntry& thread : platform.threads) {
        auto found = std::find_if(own.threads.begin(), own.threads.end(),
                                  [&](const DumpThreadEntry& other) { return other.dwThreadId == thread.dwThreadId; });
        ASSERT_NE(own.threads.end(), found) << "thread " << thread.dwThreadId << " only in the platform's dump";
        ExpectSameRegisters(thread.context, found->context, thread.dwThreadId);
    }
    ASSERT_EQ(platform.modules.size(), own.modules.size());
    for (size_t i = 0; i < platform.modules.size(); ++i) {
        const DumpModuleEntry& a = platform.modules[i];
        const DumpModuleEntry& b = own.modules[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.dwBase, b.dwBase);
        EXPECT_EQ(a.nSize, b.nSize);
        EXPECT_EQ(a.dwTimeStamp, b.dwTimeStamp);
        EXPECT_EQ(a.dwCheckSum, b.dwCheckSum);
        EXPECT_EQ(Bytes(&a.version, sizeof(a.version)), Bytes(&b.version, sizeof(b.version))) << "the version";
        EXPECT_EQ(a.codeView, b.codeView) << "the CodeView record";
    }
    ASSERT_TRUE(platform.bSystemInfo && own.bSystemInfo);
    EXPECT_EQ(Bytes(&platform.systemInfo.Cpu, sizeof(platform.systemInfo.Cpu)),
              Bytes(&own.systemInfo.Cpu, sizeof(own.systemInfo.Cpu)));
    EXPECT_EQ(platform.systemInfo.SuiteMask, own.systemInfo.SuiteMask);
    EXPECT_EQ(platform.systemInfo.ProductType, own.systemInfo.ProductType);
    EXPECT_EQ(platform.systemInfo.BuildNumber, own.systemInfo.BuildNumber);
    ASSERT_TRUE(platform.bMiscInfo && own.bMiscInfo);
    EXPECT_EQ(platform.miscInfo.ProcessId, own.miscInfo.ProcessId);
}

}  // namespace

TEST_P(BothWriters, DumpsOfOneFaultReadAlike)
{
    const BothWritersCase& state = GetParam();
    CrashScenario scenario =
        MakeCrashScenario(std::string("both-") + state.pszName, "app", state.pszHost, std::string(), state.pszHost);
    ASSERT_FALSE(CopyProgram(ProgramPath("ModuleFixture.dll"), scenario.appDir, "ModuleFixture.dll").empty());
    RunResult run = scenario.Run(std::string(state.pszCase) + " owndumptoo", 110000);
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.finished) << "still running at the run's timeout";
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    EXPECT_EQ(std::string::npos, scenario.Events().find(" not ")) << "the host's state: " << scenario.Events();

    const std::string ownDumpPath = scenario.hostPath + ".own.dmp";
    if (state.bPlatformMayFail && GetFileAttributesA(ownDumpPath.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the platform's writer did not finish: the own dump alone is Crash.dmp";
    DumpContents platform = ReadDumpContents(scenario.DumpPath());
    DumpContents own = ReadDumpContents(ownDumpPath);
    ASSERT_TRUE(platform.bRead) << scenario.DumpPath();
    ASSERT_TRUE(own.bRead) << ownDumpPath;
    ASSERT_FALSE(platform.bMemoryInfo) << "Crash.dmp is not the platform's";
    ASSERT_TRUE(own.bMemoryInfo);
    ExpectSameContents(platform, own);
    // The code at the fault, in the own dump always: in the platform's where it has it.
    ASSERT_EQ(platform.dwExceptionEip, own.dwExceptionEip);
    std::string ownCode = ReadDumpMemory(ownDumpPath, own.dwExceptionEip, kCodeBytes);
    EXPECT_EQ(kCodeBytes, ownCode.size()) << "no code at the fault in the own dump";
    std::string platformCode = ReadDumpMemory(scenario.DumpPath(), platform.dwExceptionEip, kCodeBytes);
    if (!platformCode.empty()) {
        EXPECT_EQ(platformCode, ownCode);
    }

    std::string command = "python3 '" BOTH_DUMPS_SCRIPT "' '" + UnixPathOf(scenario.DumpPath()) + "' '" +
                          UnixPathOf(ownDumpPath) + "' '" + UnixPathOf(scenario.hostPath) + "' '" SYMBOL_STORE "'";
    StackwalkRun compared = RunLinuxCommand(command, 240000);
    ASSERT_TRUE(compared.bRan);
    EXPECT_EQ(0, compared.nExitCode) << compared.out << compared.errors;
    for (const char* pszReader : {"minidump_stackwalk", "minidump_dump", "lldb-14", "analysis"})
        EXPECT_NE(std::string::npos, compared.out.find(std::string(pszReader) + ": same (")) << compared.out;
}

INSTANTIATE_TEST_SUITE_P(EveryWayBothWrite, BothWriters, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BothWritersCase>& info) {
                             return std::string(info.param.pszName);
                         });

namespace {

DWORD Address32(ULONG64 n) { return static_cast<DWORD>(n); }

// The region of the map that holds the address, or NULL.
const MINIDUMP_MEMORY_INFO* RegionOf(const DumpContents& contents, DWORD dwAddress)
{
    for (const MINIDUMP_MEMORY_INFO& region : contents.memoryInfo) {
        DWORD dwBase = Address32(region.BaseAddress);
        if (dwAddress >= dwBase && dwAddress - dwBase < region.RegionSize)
            return &region;
    }
    return NULL;
}

}  // namespace

// A module loaded and freed before the fault, the threads' times and starts, the process's
// id and times, the map of the address space: what the platform's normal dump has on
// Windows beyond Wine's, in the own dump.
TEST(OwnDump, HoldsUnloadedModulesThreadFactsProcessTimesAndTheMap)
{
    CrashScenario scenario = MakeCrashScenario("both-ownstreams");
    ASSERT_FALSE(CopyProgram(ProgramPath("ModuleFixture.dll"), scenario.appDir, "ModuleFixture.dll").empty());
    RunResult run = scenario.Run("write unload=ModuleFixture.dll owndumptoo");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    DumpContents platform = ReadDumpContents(scenario.DumpPath());
    DumpContents own = ReadDumpContents(scenario.hostPath + ".own.dmp");
    ASSERT_TRUE(platform.bRead);
    ASSERT_TRUE(own.bRead);

    ASSERT_TRUE(own.bUnloadedModules);
    auto unloaded = std::find_if(own.unloadedModules.begin(), own.unloadedModules.end(),
                                 [](const DumpUnloadedEntry& entry) { return entry.name == "ModuleFixture.dll"; });
    ASSERT_NE(own.unloadedModules.end(), unloaded);
    EXPECT_NE(0u, unloaded->dwBase);
    EXPECT_NE(0u, unloaded->nSize);
    EXPECT_NE(0u, unloaded->dwTimeStamp);

    ASSERT_TRUE(own.bThreadInfo);
    ASSERT_EQ(own.threads.size(), own.threadFacts.size());
    int nWriting = 0;
    for (size_t i = 0; i < own.threads.size(); ++i) {
        SCOPED_TRACE("thread " + std::to_string(own.threads[i].dwThreadId));
        EXPECT_EQ(own.threads[i].dwThreadId, own.threadFacts[i].dwThreadId);
        EXPECT_NE(0u, own.threadFacts[i].nCreateTime);
        EXPECT_NE(0u, own.threadFacts[i].nStartAddress);
        nWriting += (own.threadFacts[i].dwDumpFlags & MINIDUMP_THREAD_INFO_WRITING_THREAD) != 0;
    }
    EXPECT_EQ(1, nWriting) << "the faulting thread wrote the dump";

    ASSERT_TRUE(own.bMiscInfo);
    EXPECT_EQ(static_cast<ULONG32>(MINIDUMP_MISC1_PROCESS_ID | MINIDUMP_MISC1_PROCESS_TIMES), own.miscInfo.Flags1);
    EXPECT_EQ(platform.miscInfo.ProcessId, own.miscInfo.ProcessId);
    EXPECT_NE(0u, own.miscInfo.ProcessCreateTime);
    EXPECT_LE(own.miscInfo.ProcessCreateTime, own.dwHeaderTime);
    EXPECT_GE(own.miscInfo.ProcessCreateTime + 120, own.dwHeaderTime);

    // The map runs without a gap from the lowest address, and every range of memory the
    // dump holds lies in committed, readable pages of it.
    ASSERT_TRUE(own.bMemoryInfo);
    ASSERT_FALSE(own.memoryInfo.empty());
    EXPECT_EQ(0u, own.memoryInfo[0].BaseAddress);
    for (size_t i = 1; i < own.memoryInfo.size(); ++i)
        ASSERT_EQ(own.memoryInfo[i - 1].BaseAddress + own.memoryInfo[i - 1].RegionSize, own.memoryInfo[i].BaseAddress);
    for (const MINIDUMP_MEMORY_DESCRIPTOR& range : own.memoryRanges) {
        DWORD dwStart = Address32(range.StartOfMemoryRange);
        const MINIDUMP_MEMORY_INFO* pRegion = RegionOf(own, dwStart);
        ASSERT_NE(nullptr, pRegion) << std::hex << dwStart;
        EXPECT_EQ(static_cast<ULONG32>(MEM_COMMIT), pRegion->State) << std::hex << dwStart;
        EXPECT_EQ(0u, pRegion->Protect & (PAGE_NOACCESS | PAGE_GUARD)) << std::hex << dwStart;
    }
    const MINIDUMP_MEMORY_INFO* pHost = RegionOf(own, own.modules[0].dwBase);
    ASSERT_NE(nullptr, pHost);
    EXPECT_EQ(static_cast<ULONG32>(MEM_IMAGE), pHost->Type);
    EXPECT_EQ(own.modules[0].dwBase, Address32(pHost->AllocationBase));
}

// Two modules unloaded one after the other: both listed, in the loader's order.
TEST(OwnDump, ListsUnloadsInTheLoadersOrder)
{
    CrashScenario scenario = MakeCrashScenario("both-unloadorder");
    ASSERT_FALSE(CopyProgram(ProgramPath("ModuleFixture.dll"), scenario.appDir, "ModuleFixture.dll").empty());
    ASSERT_FALSE(CopyProgram(ProgramPath("FaultExportFixture.dll"), scenario.appDir, "FaultExportFixture.dll").empty());
    RunResult run = scenario.Run("write unload=FaultExportFixture.dll unload=ModuleFixture.dll owndumptoo");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    DumpContents own = ReadDumpContents(scenario.hostPath + ".own.dmp");
    ASSERT_TRUE(own.bRead);
    ASSERT_TRUE(own.bUnloadedModules);
    std::vector<std::string> names;
    for (const DumpUnloadedEntry& entry : own.unloadedModules) {
        if (entry.name == "ModuleFixture.dll" || entry.name == "FaultExportFixture.dll")
            names.push_back(entry.name);
    }
    EXPECT_EQ((std::vector<std::string>{"FaultExportFixture.dll", "ModuleFixture.dll"}), names);
}
