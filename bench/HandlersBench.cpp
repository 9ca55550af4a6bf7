// What the crash handlers cost a program that never crashes, and what a stack overflow's
// report costs beside a fault's on the main thread. Each figure comes from a fresh copy
// of itself, with its own temporary folder:
//
//   HandlersBench.exe [RUNS]             RUNS of each (default 15); prints medians
//   HandlersBench.exe --start RESULTS    times InstallCrashHandlers and the memory it commits
//   HandlersBench.exe --fault RESULTS    a write through null on the main thread
//   HandlersBench.exe --overflow RESULTS a stack overflow, written by the writer thread
//
// A report is timed from the guard's filter to the end of the process (the writer ends it
// after an overflow; the benchmark's handler after the fault), the reporter's start
// included (the reporter is ended again at once).
#include "BenchFigures.h"
#include "CrashHandlers.h"
#include "CrashReport.h"
#include "SehGuard.h"

#include "ChildProcess.h"
#include "FaultInstructions.h"
#include "ImportHook.h"
#include "TestFiles.h"

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string g_resultsPath;
LONGLONG g_nReportStart;

decltype(&TerminateProcess) g_pfnTerminateProcess;
decltype(&CreateProcessA) g_pfnCreateProcessA;

void AppendResult(const char* pszKind, double dValue)
{
    FILE* pFile = fopen(g_resultsPath.c_str(), "a");
    if (pFile) {
        fprintf(pFile, "%s %.3f\n", pszKind, dValue);
        fclose(pFile);
    }
}

// Bytes of committed memory in the process, private and mapped.
SIZE_T CommittedBytes()
{
    SIZE_T nCommitted = 0;
    MEMORY_BASIC_INFORMATION memory;
    for (BYTE* p = NULL; VirtualQuery(p, &memory, sizeof(memory)) == sizeof(memory);
         p = static_cast<BYTE*>(memory.BaseAddress) + memory.RegionSize) {
        if (memory.State == MEM_COMMIT)
            nCommitted += memory.RegionSize;
        if (static_cast<BYTE*>(memory.BaseAddress) + memory.RegionSize < p)
            break;
    }
    return nCommitted;
}

SIZE_T WorkingSetBytes()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.WorkingSetSize;
}

int MeasureStart()
{
    SIZE_T nBefore = CommittedBytes();
    SIZE_T nWorkingSetBefore = WorkingSetBytes();
    LONGLONG nStart = Now();
    InstallCrashHandlers();
    LONGLONG nTime = Now() - nStart;
    SIZE_T nAfter = CommittedBytes();
    AppendResult("start", Milliseconds(nTime));
    AppendResult("committed", (nAfter - nBefore) / 1024.0);
    AppendResult("workingset", (static_cast<double>(WorkingSetBytes()) - nWorkingSetBefore) / 1024.0);
    return 0;
}

// The report's end: the writer thread (or the handler below) ends the process.
BOOL WINAPI TimedTerminateProcess(HANDLE hProcess, UINT uExitCode)
{
    if (hProcess == GetCurrentProcess() && g_nReportStart != 0)
        AppendResult("report", Milliseconds(Now() - g_nReportStart));
    return g_pfnTerminateProcess(hProcess, uExitCode);
}

BOOL WINAPI EndedCreateProcessA(LPCSTR pszApplication, LPSTR pszCommandLine, LPSECURITY_ATTRIBUTES pProcessSecurity,
                                LPSECURITY_ATTRIBUTES pThreadSecurity, BOOL bInherit, DWORD dwFlags, LPVOID pEnvironment,
                                LPCSTR pszDirectory, LPSTARTUPINFOA pStartup, LPPROCESS_INFORMATION pProcess)
{
    BOOL bResult = g_pfnCreateProcessA(pszApplication, pszCommandLine, pProcessSecurity, pThreadSecurity, bInherit,
                                       dwFlags, pEnvironment, pszDirectory, pStartup, pProcess);
    if (bResult)
        g_pfnTerminateProcess(pProcess->hProcess, 0);
    return bResult;
}

int MeasureReport(bool bOverflow)
{
    InstallCrashHandlers();
    g_pfnTerminateProcess = testsupport::HookImportForGood("kernel32.dll", "TerminateProcess", &TimedTerminateProcess);
    g_pfnCreateProcessA = testsupport::HookImportForGood("kernel32.dll", "CreateProcessA", &EndedCreateProcessA);
    SehTryExcept(
        [&] {
            if (bOverflow)
                OverflowTheStack();
            else
                *static_cast<volatile int*>(NULL) = 0;
        },
        [](EXCEPTION_POINTERS* pPointers) {
            g_nReportStart = Now();
            return WriteCrashReport(pPointers, "HandlersBench - fault");
        },
        [] { TimedTerminateProcess(GetCurrentProcess(), static_cast<UINT>(-1)); });
    return 0;
}

// Runs a fresh copy once per run and kind, then prints the medians.
int RunAll(int nRuns)
{
    std::string self = testsupport::ProgramPath("HandlersBench.exe");
    std::string folder = testsupport::MakeFreshFolder("handlers-bench");
    std::string results = folder + "\\results.txt";
    for (int i = 0; i < nRuns; ++i) {
        for (const char* pszMode : {"--start", "--fault", "--overflow"}) {
            testsupport::RunOptions options;
            options.tempFolder = testsupport::MakeFreshFolder("handlers-bench-run");
            testsupport::RunResult run =
                testsupport::RunProgram(self, std::string(pszMode) + " \"" + results + "\"", options);
            testsupport::RemoveFolderTree(options.tempFolder);
            if (!run.finished) {
                fprintf(stderr, "HandlersBench: %s run %d did not finish\n", pszMode, i + 1);
                return 1;
            }
        }
    }

    std::vector<double> start, committed, workingSet, reports;
    FILE* pFile = fopen(results.c_str(), "r");
    char szKind[32];
    double dValue;
    while (pFile && fscanf(pFile, "%31s %lf", szKind, &dValue) == 2) {
        if (strcmp(szKind, "start") == 0)
            start.push_back(dValue);
        else if (strcmp(szKind, "committed") == 0)
            committed.push_back(dValue);
        else if (strcmp(szKind, "workingset") == 0)
            workingSet.push_back(dValue);
        else
            reports.push_back(dValue);
    }
    if (pFile)
        fclose(pFile);
    testsupport::RemoveFolderTree(folder);
    if (reports.size() != 2 * static_cast<size_t>(nRuns) || start.empty()) {
        fprintf(stderr, "HandlersBench: %u of %d reports left their figures\n", static_cast<unsigned>(reports.size()),
                2 * nRuns);
        return 1;
    }
    // The results file holds the two kinds of report in turn: fault, then overflow.
    std::vector<double> faults, overflows;
    for (size_t i = 0; i < reports.size(); ++i)
        (i % 2 == 0 ? faults : overflows).push_back(reports[i]);

    printf("HandlersBench: %d runs of each, each in a fresh process; medians\n", nRuns);
    printf("  InstallCrashHandlers at start        %9.3f ms\n", Median(start));
    // Windows commits a thread's stack page by page; Wine maps it whole (at least 1 MiB)
    // with a kernel-side stack of the same size beside it.
    printf("  address space it commits             %9.0f KiB (writer thread: 512 KiB reserved)\n",
           Median(committed));
    printf("  working set it adds                  %9.0f KiB\n", Median(workingSet));
    printf("  report of a fault on the main thread %9.2f ms\n", Median(faults));
    printf("  report of a stack overflow (writer)  %9.2f ms\n", Median(overflows));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3) {
        g_resultsPath = argv[2];
        if (strcmp(argv[1], "--start") == 0)
            return MeasureStart();
        if (strcmp(argv[1], "--fault") == 0)
            return MeasureReport(false);
        if (strcmp(argv[1], "--overflow") == 0)
            return MeasureReport(true);
    }
    int nRuns = argc > 1 ? atoi(argv[1]) : 15;
    return RunAll(nRuns > 0 ? nRuns : 15);
}
