// What the crash handlers cost a program that never crashes, and what a crash costs from
// the fault to the end of the process on three paths. Each figure comes from a fresh
// copy of itself, with its own temporary folder:
//
//   HandlersBench.exe [RUNS]             RUNS of each (default 15); prints medians
//   HandlersBench.exe --start RESULTS    times InstallCrashHandlers and the memory it commits
//   HandlersBench.exe --prepare RESULTS  the same for its part that prepares the reporter's
//                                        process (the inputs gathered before)
//   HandlersBench.exe --fault RESULTS    a write through null on the main thread
//   HandlersBench.exe --overflow RESULTS a stack overflow, written by the writer thread
//   HandlersBench.exe --heaplock RESULTS the main thread's fault while another thread
//                                        holds the process heap's lock for good
//
// A crash is timed from the guard's filter to the end of the process (the writer ends it
// after an overflow; the benchmark's handler after the fault), the reporter's start
// included (a recording stub beside the copy stands in for Tolvane and ends at once),
// and to the trace that says ErrorLog.txt is written: the text report's share of it. A
// path that does not end within the run's bound is measured no further and said so.
#include "BenchFigures.h"
#include "CrashHandlers.h"
#include "CrashReport.h"
#include "ReportInputs.h"
#include "SehGuard.h"

#include "ChildProcess.h"
#include "FaultInstructions.h"
#include "ImportHook.h"
#include "TestFiles.h"

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A run that takes longer has hung; the path is not run again.
const DWORD kRunBoundMs = 60000;

const char* g_pszMode;
HANDLE g_hResults = INVALID_HANDLE_VALUE;
LONGLONG g_nReportStart;
LONGLONG g_nTextWritten;
HANDLE g_hHeapLocked;

decltype(&TerminateProcess) g_pfnTerminateProcess;
decltype(&OutputDebugStringA) g_pfnOutputDebugStringA;

// Opened at start and written with WriteFile from a stack buffer: a crash path may run
// with the heap locked, where fopen would wait for ever.
void OpenResults(const char* pszPath)
{
    g_hResults = CreateFileA(pszPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
}

// "<kind> <milliseconds>" with three decimals, formatted without the runtime.
void AppendResult(const char* pszKind, double dValue)
{
    char szLine[96];
    unsigned long nMicroseconds = static_cast<unsigned long>(dValue * 1000.0 + 0.5);
    int nLength = wsprintfA(szLine, "%s %lu.%03lu\n", pszKind, nMicroseconds / 1000, nMicroseconds % 1000);
    DWORD dwWritten = 0;
    WriteFile(g_hResults, szLine, nLength, &dwWritten, NULL);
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

int MeasurePrepare()
{
    GatherReportInputs();
    SIZE_T nBefore = CommittedBytes();
    LONGLONG nStart = Now();
    BOOL bPrepared = PrepareReporterFromInputs();
    LONGLONG nTime = Now() - nStart;
    SIZE_T nAfter = CommittedBytes();
    if (!bPrepared)
        return 1;
    AppendResult("prepare", Milliseconds(nTime));
    AppendResult("preparecommitted", (nAfter - nBefore) / 1024.0);
    return 0;
}

// The report's end: the writer thread (or the handler below) ends the process.
BOOL WINAPI TimedTerminateProcess(HANDLE hProcess, UINT uExitCode)
{
    if (hProcess == GetCurrentProcess() && g_nReportStart != 0) {
        LONGLONG nEnd = Now();
        char szKind[32];
        wsprintfA(szKind, "exit%s", g_pszMode + 2);
        AppendResult(szKind, Milliseconds(nEnd - g_nReportStart));
        if (g_nTextWritten != 0) {
            wsprintfA(szKind, "text%s", g_pszMode + 2);
            AppendResult(szKind, Milliseconds(g_nTextWritten - g_nReportStart));
        }
    }
    return g_pfnTerminateProcess(hProcess, uExitCode);
}

void WINAPI TimedOutputDebugStringA(LPCSTR pszText)
{
    if (g_nTextWritten == 0 && lstrcmpA(pszText, "Brakmoor: Log file created.\n") == 0)
        g_nTextWritten = Now();
    g_pfnOutputDebugStringA(pszText);
}

DWORD WINAPI HoldHeapLock(LPVOID)
{
    HeapLock(GetProcessHeap());
    SetEvent(g_hHeapLocked);
    for (;;)
        Sleep(INFINITE);
}

int MeasureReport(bool bOverflow, bool bHeapLocked)
{
    InstallCrashHandlers();
    g_pfnTerminateProcess = testsupport::HookImportForGood("kernel32.dll", "TerminateProcess", &TimedTerminateProcess);
    g_pfnOutputDebugStringA =
        testsupport::HookImportForGood("kernel32.dll", "OutputDebugStringA", &TimedOutputDebugStringA);
    if (bHeapLocked) {
        g_hHeapLocked = CreateEventA(NULL, TRUE, FALSE, NULL);
        CreateThread(NULL, 0, HoldHeapLock, NULL, 0, NULL);
        WaitForSingleObject(g_hHeapLocked, INFINITE);
    }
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

struct Path {
    const char* pszMode;
    const char* pszLabel;
    bool bHung;
    bool bEnded;      // a run ended (not hung)
    DWORD dwEndCode;  // the first such run's exit code
};

// Runs a fresh copy once per run and kind, then prints the medians.
int RunAll(int nRuns)
{
    std::string folder = testsupport::MakeFreshFolder("handlers-bench");
    std::string self =
        testsupport::CopyProgram(testsupport::ProgramPath("HandlersBench.exe"), folder, "HandlersBench.exe");
    if (self.empty() ||
        testsupport::CopyProgram(testsupport::ProgramPath("RecordingStub.exe"), folder, "Tolvane.exe").empty()) {
        fprintf(stderr, "HandlersBench: the copies beside the stub were not made in %s\n", folder.c_str());
        return 1;
    }
    std::string results = folder + "\\results.txt";
    Path paths[] = {
        {"--start", "", false, false, 0},
        {"--prepare", "", false, false, 0},
        {"--fault", "fault on the main thread", false, false, 0},
        {"--overflow", "stack overflow (writer thread)", false, false, 0},
        {"--heaplock", "fault with the heap lock held", false, false, 0},
    };
    for (int i = 0; i < nRuns; ++i) {
        for (Path& path : paths) {
            if (path.bHung)
                continue;
            testsupport::RunOptions options;
            options.tempFolder = testsupport::MakeFreshFolder("handlers-bench-run");
            options.timeoutMs = kRunBoundMs;
            testsupport::RunResult run =
                testsupport::RunProgram(self, std::string(path.pszMode) + " \"" + results + "\"", options);
            testsupport::RemoveFolderTree(options.tempFolder);
            if (!run.finished && path.pszLabel[0] == '\0') {
                fprintf(stderr, "HandlersBench: %s run %d did not finish\n", path.pszMode, i + 1);
                return 1;
            }
            path.bHung = !run.finished;
            if (run.finished && !path.bEnded) {
                path.bEnded = true;
                path.dwEndCode = run.exitCode;
            }
        }
    }

    std::map<std::string, std::vector<double>> figures = ReadResults(results);
    testsupport::RemoveFolderTree(folder);
    if (figures["start"].empty()) {
        fprintf(stderr, "HandlersBench: no start left its figures\n");
        return 1;
    }

    printf("HandlersBench: %d runs of each, each in a fresh process; medians\n", nRuns);
    printf("  InstallCrashHandlers at start        %9.3f ms (goal: under 5 ms)\n", Median(figures["start"]));
    // Windows commits a thread's stack page by page; Wine maps it whole (at least 1 MiB)
    // with a kernel-side stack of the same size beside it.
    printf("  address space it commits             %9.0f KiB (writer thread: 512 KiB reserved)\n",
           Median(figures["committed"]));
    printf("  working set it adds                  %9.0f KiB\n", Median(figures["workingset"]));
    if (figures["prepare"].empty()) {
        printf("  the reporter's process               not prepared on this platform\n");
    } else {
        printf("  of that, the reporter's process      %9.3f ms, %6.0f KiB committed\n", Median(figures["prepare"]),
               Median(figures["preparecommitted"]));
    }
    printf("  crash to exit (ErrorLog.txt written after; share of the whole):\n");
    for (const Path& path : paths) {
        if (path.pszLabel[0] == '\0')
            continue;
        std::vector<double>& exits = figures[std::string("exit") + (path.pszMode + 2)];
        std::vector<double>& texts = figures[std::string("text") + (path.pszMode + 2)];
        if (exits.empty() && path.bEnded) {
            // Wine 8 ends a 64-bit process whose stack overflows before any handler runs.
            printf("    %-34s ended without a report (exit code 0x%lx)\n", path.pszLabel, path.dwEndCode);
            continue;
        }
        if (exits.empty()) {
            printf("    %-34s did not end within %lu s%s\n", path.pszLabel, kRunBoundMs / 1000,
                   path.bHung ? "; not run again" : "");
            continue;
        }
        double dExit = Median(exits);
        double dText = Median(texts);
        printf("    %-34s %9.2f ms (text %9.2f ms, %3.0f%%)%s\n", path.pszLabel, dExit, dText,
               dExit > 0 ? 100.0 * dText / dExit : 0.0, path.bHung ? "; then a run hung" : "");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3) {
        g_pszMode = argv[1];
        OpenResults(argv[2]);
        if (strcmp(argv[1], "--start") == 0)
            return MeasureStart();
        if (strcmp(argv[1], "--prepare") == 0)
            return MeasurePrepare();
        if (strcmp(argv[1], "--fault") == 0)
            return MeasureReport(false, false);
        if (strcmp(argv[1], "--overflow") == 0)
            return MeasureReport(true, false);
        if (strcmp(argv[1], "--heaplock") == 0)
            return MeasureReport(false, true);
    }
    int nRuns = argc > 1 ? atoi(argv[1]) : 15;
    return RunAll(nRuns > 0 ? nRuns : 15);
}
