// The platform writer's dump and the library's own, of one fault, side by side: for each
// way of dying of the dump-state and hostile-state suites in which the platform's writer
// finishes, the host writes the own dump too (beside itself), and a collector's readers
// must find the same in both. The own dump's streams beyond the platform's are checked
// on their own.
#include "Breakpad.h"
#include "CrashScenario.h"
#include "DumpContents.h"
#include "TestFiles.h"
#include "WineX64Limits.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

struct BothWritersCase {
    const char* pszName;
    const char* pszHost;
    const char* pszCase;
    // On a broken heap or with many modules the platform's writer may not finish: then
    // there is only the own dump, and nothing to hold side by side.
    bool bPlatformMayFail;
    const char* pszNotOnX64 = nullptr;  // why the x64 tree can't put its host through it
};

const BothWritersCase kCases[] = {
    {"write", "CrashHost.exe", "write", false},
    {"exitfault", "CrashHost.exe", "exitfault", false},
    {"dumpslow", "CrashHost.exe", "dumpslow", false},
    {"overflow", "CrashHost.exe", "overflow", false, kX64OverflowEndsProcess},
    {"thread", "CrashHost.exe", "thread", false},
    {"waitingalike", "CrashHost.exe", "waitingalike", false},
    {"littlestack", "CrashHost.exe", "littlestack", false},
    {"heapbroken", "CrashHost.exe", "heapbroken", true, kX64HeapAssertionHangs},
    {"manymodules", "CrashHost.exe", "manymodules", true},
    {"reporterfault", "CrashHost.exe", "reporterfault", false},
    // A stuck debug-output monitor is the whole Wine session's: these run alone.
    {"monitorstuck", "CrashHost.exe", "monitorstuck", false},
    {"monitornotready", "CrashHost.exe", "monitornotready", false},
    {"ctorfault", "CrashHost.exe", "ctorfault", false},
    {"plain_ctorfault", "PlainCrashHost.exe", "ctorfault", false},
};

const DWORD kCodeBytes = 16;

// What both writers give of the processor: its own identification on x86, the system's
// feature bits on x64 (where Wine's writer leaves the bytes after them as they were).
#ifdef _WIN64
const size_t kCpuInfoBytes = sizeof(CPU_INFORMATION::OtherCpuInfo);
#else
const size_t kCpuInfoBytes = sizeof(CPU_INFORMATION::X86CpuInfo);
#endif

void PrintTo(const BothWritersCase& state, std::ostream* pOut) { *pOut << state.pszName; }

class BothWriters : public ::testing::TestWithParam<BothWritersCase> {};

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

struct NamedRegister {
    const char* pszName;
    ULONGLONG nValue;
};

// The registers a walk starts from, and the rest of the integer and segment state.
std::vector<NamedRegister> Registers(const CONTEXT& c)
{
#ifdef _WIN64
    return {{"rip", c.Rip}, {"rsp", c.Rsp}, {"rbp", c.Rbp},      {"rax", c.Rax},     {"rbx", c.Rbx},
            {"rcx", c.Rcx}, {"rdx", c.Rdx}, {"rsi", c.Rsi},      {"rdi", c.Rdi},     {"r8", c.R8},
            {"r9", c.R9},   {"r10", c.R10}, {"r11", c.R11},      {"r12", c.R12},     {"r13", c.R13},
            {"r14", c.R14}, {"r15", c.R15}, {"eflags", c.EFlags}, {"cs", c.SegCs},   {"ss", c.SegSs},
            {"ds", c.SegDs}, {"es", c.SegEs}, {"fs", c.SegFs},   {"gs", c.SegGs}};
#else
    return {{"eip", c.Eip},     {"esp", c.Esp},  {"ebp", c.Ebp}, {"eax", c.Eax}, {"ebx", c.Ebx}, {"ecx", c.Ecx},
            {"edx", c.Edx},     {"esi", c.Esi},  {"edi", c.Edi}, {"eflags", c.EFlags}, {"cs", c.SegCs},
            {"ss", c.SegSs},    {"ds", c.SegDs}, {"es", c.SegEs}, {"fs", c.SegFs}, {"gs", c.SegGs}};
#endif
}

void ExpectSameRegisters(const CONTEXT& platform, const CONTEXT& own, DWORD dwThreadId)
{
    SCOPED_TRACE("thread " + std::to_string(dwThreadId));
    std::vector<NamedRegister> platformRegisters = Registers(platform);
    std::vector<NamedRegister> ownRegisters = Registers(own);
    for (size_t i = 0; i < platformRegisters.size(); ++i)
        EXPECT_EQ(platformRegisters[i].nValue, ownRegisters[i].nValue) << platformRegisters[i].pszName;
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
    EXPECT_EQ(Bytes(&platform.systemInfo.Cpu, kCpuInfoBytes), Bytes(&own.systemInfo.Cpu, kCpuInfoBytes));
    EXPECT_EQ(platform.systemInfo.ProcessorArchitecture, own.systemInfo.ProcessorArchitecture);
    EXPECT_EQ(platform.systemInfo.SuiteMask, own.systemInfo.SuiteMask);
    EXPECT_EQ(platform.systemInfo.ProductType, own.systemInfo.ProductType);
    EXPECT_EQ(platform.systemInfo.BuildNumber, own.systemInfo.BuildNumber);
    ASSERT_TRUE(platform.bMiscInfo && own.bMiscInfo);
    EXPECT_EQ(platform.miscInfo.ProcessId, own.miscInfo.ProcessId);

    ASSERT_TRUE(platform.bException && own.bException);
    EXPECT_EQ(platform.dwExceptionThreadId, own.dwExceptionThreadId);
    const MINIDUMP_EXCEPTION& a = platform.exception;
    const MINIDUMP_EXCEPTION& b = own.exception;
    EXPECT_EQ(a.ExceptionCode, b.ExceptionCode);
    EXPECT_EQ(a.ExceptionFlags, b.ExceptionFlags);
    EXPECT_EQ(a.ExceptionRecord, b.ExceptionRecord);
    EXPECT_EQ(a.ExceptionAddress, b.ExceptionAddress);
    ASSERT_EQ(a.NumberParameters, b.NumberParameters);
    for (ULONG32 i = 0; i < a.NumberParameters && i < EXCEPTION_MAXIMUM_PARAMETERS; ++i)
        EXPECT_EQ(a.ExceptionInformation[i], b.ExceptionInformation[i]) << "parameter " << i;
    ExpectSameRegisters(platform.exceptionContext, own.exceptionContext, platform.dwExceptionThreadId);
}

}  // namespace

TEST_P(BothWriters, DumpsOfOneFaultReadAlike)
{
    const BothWritersCase& state = GetParam();
    if (NotOnThisTree(state.pszNotOnX64) != nullptr)
        GTEST_SKIP() << NotOnThisTree(state.pszNotOnX64);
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

// The region of the map that holds the address, or NULL.
const MINIDUMP_MEMORY_INFO* RegionOf(const DumpContents& contents, ULONG64 dwAddress)
{
    for (const MINIDUMP_MEMORY_INFO& region : contents.memoryInfo) {
        ULONG64 dwBase = region.BaseAddress;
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
        ULONG64 dwStart = range.StartOfMemoryRange;
        const MINIDUMP_MEMORY_INFO* pRegion = RegionOf(own, dwStart);
        ASSERT_NE(nullptr, pRegion) << std::hex << dwStart;
        EXPECT_EQ(static_cast<ULONG32>(MEM_COMMIT), pRegion->State) << std::hex << dwStart;
        EXPECT_EQ(0u, pRegion->Protect & (PAGE_NOACCESS | PAGE_GUARD)) << std::hex << dwStart;
    }
    ASSERT_FALSE(own.modules.empty());
    const MINIDUMP_MEMORY_INFO* pHost = RegionOf(own, own.modules[0].dwBase);
    ASSERT_NE(nullptr, pHost);
    EXPECT_EQ(static_cast<ULONG32>(MEM_IMAGE), pHost->Type);
    EXPECT_EQ(own.modules[0].dwBase, pHost->AllocationBase);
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
