// Crash report benchmark: crashes a fresh copy of itself again and again, each with its
// own temporary folder, and prints the median times of the report's parts.
//
//   ReportBench.exe [RUNS]           runs RUNS crashes (default 15) and prints medians
//   ReportBench.exe --crash RESULTS  faults once and appends its figures to RESULTS
//
// A crash measures from inside its own exception filter: the whole WriteCrashReport;
// the text report up to the opening of Crash.dmp; MiniDumpWriteDump and the reporter's
// CreateProcessW through the program's import table; each section once more into a
// scratch file on the same stack; and the WriteFile calls that the report took.
#include "BenchFigures.h"
#include "ContextRegisters.h"
#include "CrashFolder.h"
#include "CrashReport.h"
#include "ModuleList.h"
#include "ReportOutput.h"
#include "SehGuard.h"
#include "StackSection.h"
#include "SystemSection.h"

#include "ChildProcess.h"
#include "ImportHook.h"
#include "TestFiles.h"

#include <dbghelp.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the wrappers below record during one report.
struct Figures {
    LONGLONG nStart = 0;
    LONGLONG nDumpFileOpened = 0;
    LONGLONG nMiniDump = 0;
    LONGLONG nReporterStart = 0;
    int nWriteFileCalls = 0;
    bool bReporterStarted = false;
};
Figures g_figures;

decltype(&WriteFile) g_pfnWriteFile;
decltype(&NtCreateFile) g_pfnNtCreateFile;
decltype(&CreateProcessW) g_pfnCreateProcessW;
decltype(&MiniDumpWriteDump) g_pfnMiniDumpWriteDump;

BOOL WINAPI CountingWriteFile(HANDLE hFile, LPCVOID pData, DWORD dwBytes, LPDWORD pdwWritten, LPOVERLAPPED pOverlapped)
{
    ++g_figures.nWriteFileCalls;
    return g_pfnWriteFile(hFile, pData, dwBytes, pdwWritten, pOverlapped);
}

// The crash files are made by NT path: the dump's opening ends the text report.
NTSTATUS NTAPI NotingNtCreateFile(PHANDLE phFile, ACCESS_MASK access, POBJECT_ATTRIBUTES pAttributes,
                                  PIO_STATUS_BLOCK pStatus, PLARGE_INTEGER pnSize, ULONG nAttributes, ULONG nShare,
                                  ULONG nDisposition, ULONG nOptions, PVOID pEa, ULONG nEaLength)
{
    const UNICODE_STRING* pName = pAttributes ? pAttributes->ObjectName : NULL;
    int nLength = pName ? pName->Length / sizeof(WCHAR) : 0;
    if (g_figures.nDumpFileOpened == 0 && nLength >= 9 && lstrcmpiW(pName->Buffer + nLength - 9, L"Crash.dmp") == 0)
        g_figures.nDumpFileOpened = Now();
    return g_pfnNtCreateFile(phFile, access, pAttributes, pStatus, pnSize, nAttributes, nShare, nDisposition, nOptions,
                             pEa, nEaLength);
}

BOOL WINAPI TimedMiniDumpWriteDump(HANDLE hProcess, DWORD dwProcessId, HANDLE hFile, MINIDUMP_TYPE type,
                                   PMINIDUMP_EXCEPTION_INFORMATION pException, PMINIDUMP_USER_STREAM_INFORMATION pUser,
                                   PMINIDUMP_CALLBACK_INFORMATION pCallback)
{
    LONGLONG nStart = Now();
    BOOL bResult = g_pfnMiniDumpWriteDump(hProcess, dwProcessId, hFile, type, pException, pUser, pCallback);
    g_figures.nMiniDump = Now() - nStart;
    return bResult;
}

// Times the reporter's start and ends the reporter again: the benchmark wants no windows.
BOOL WINAPI TimedCreateProcessW(LPCWSTR pszApplication, LPWSTR pszCommandLine, LPSECURITY_ATTRIBUTES pProcessSecurity,
                                LPSECURITY_ATTRIBUTES pThreadSecurity, BOOL bInherit, DWORD dwFlags, LPVOID pEnvironment,
                                LPCWSTR pszDirectory, LPSTARTUPINFOW pStartup, LPPROCESS_INFORMATION pProcess)
{
    LONGLONG nStart = Now();
    BOOL bResult = g_pfnCreateProcessW(pszApplication, pszCommandLine, pProcessSecurity, pThreadSecurity, bInherit,
                                       dwFlags, pEnvironment, pszDirectory, pStartup, pProcess);
    g_figures.nReporterStart = Now() - nStart;
    g_figures.bReporterStarted = bResult != FALSE;
    if (bResult)
        TerminateProcess(pProcess->hProcess, 0);
    return bResult;
}

template <class Fn>
bool Hook(const char* pszDll, const char* pszName, Fn* ppfnOriginal, Fn pfnReplacement)
{
    *ppfnOriginal = testsupport::HookImportForGood(pszDll, pszName, pfnReplacement);
    if (*ppfnOriginal == NULL) {
        fprintf(stderr, "ReportBench: no import of %s to measure\n", pszName);
        return false;
    }
    return true;
}

// One section written alone into a scratch file, as the report writes it.
template <class Section>
double TimeSection(const std::string& scratchPath, Section section)
{
    HANDLE hFile = CreateFileA(scratchPath.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                               FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_NORMAL, NULL);
    LONGLONG nStart = Now();
    section(hFile);
    ReportFlush(hFile);
    LONGLONG nTime = Now() - nStart;
    CloseHandle(hFile);
    return Milliseconds(nTime);
}

std::string g_resultsPath;

int MeasureCrash(EXCEPTION_POINTERS* pPointers)
{
    g_figures.nStart = Now();
    int nVerdict = WriteCrashReport(pPointers, "ReportBench - fault");
    LONGLONG nWhole = Now() - g_figures.nStart;
    int nWrites = g_figures.nWriteFileCalls;

    char szFolder[MAX_PATH];
    GetCrashFolder(szFolder, MAX_PATH);
    std::string crashFolder = szFolder;
    std::string scratch = crashFolder + "Crash\\Section.txt";
    const ULONG_PTR* pStackTop = reinterpret_cast<const ULONG_PTR*>(StackPointer(pPointers->ContextRecord));
    double dSystem = TimeSection(scratch, [](HANDLE h) { WriteSystemSection(h); });
    double dStack = TimeSection(scratch, [&](HANDLE h) { WriteStackSection(h, pStackTop); });
    double dModules = TimeSection(scratch, [](HANDLE h) { WriteModuleList(h); });
    DeleteFileA(scratch.c_str());

    long nSize = static_cast<long>(testsupport::ReadWholeFile(crashFolder + "Crash\\ErrorLog.txt").size());
    FILE* pFile = fopen(g_resultsPath.c_str(), "a");
    if (pFile) {
        fprintf(pFile, "%.3f %.3f %.3f %.3f %.3f %.3f %.3f %ld %d %d %d\n", Milliseconds(nWhole),
                Milliseconds(g_figures.nDumpFileOpened - g_figures.nStart), dSystem, dStack, dModules,
                Milliseconds(g_figures.nMiniDump), Milliseconds(g_figures.nReporterStart), nSize, nWrites,
                g_figures.bReporterStarted ? 1 : 0, nVerdict);
        fclose(pFile);
    }
    return EXCEPTION_EXECUTE_HANDLER;
}

// A few frames with buffers on the stack, so that the stack section has its full 12 KiB.
__attribute__((noinline)) void FaultDeep(int nDepth)
{
    volatile char szFrame[2048];
    memcpy(const_cast<char*>(szFrame), "0001AAAA", 8);
    if (nDepth > 0)
        FaultDeep(nDepth - 1);
    else
        *static_cast<volatile int*>(NULL) = szFrame[0];
}

int CrashOnce(const char* pszResults)
{
    g_resultsPath = pszResults;
    Hook("kernel32.dll", "WriteFile", &g_pfnWriteFile, &CountingWriteFile);
    Hook("ntdll.dll", "NtCreateFile", &g_pfnNtCreateFile, &NotingNtCreateFile);
    Hook("kernel32.dll", "CreateProcessW", &g_pfnCreateProcessW, &TimedCreateProcessW);
    Hook("dbghelp.dll", "MiniDumpWriteDump", &g_pfnMiniDumpWriteDump, &TimedMiniDumpWriteDump);
    SehTryExcept([] { FaultDeep(8); }, MeasureCrash, [] {});
    return 0;
}

int RunCrashes(int nRuns)
{
    std::string self = testsupport::ProgramPath("ReportBench.exe");
    std::string folder = testsupport::MakeFreshFolder("bench");
    std::string results = folder + "\\results.txt";
    for (int i = 0; i < nRuns; ++i) {
        testsupport::RunOptions options;
        options.tempFolder = testsupport::MakeFreshFolder("bench-run");
        testsupport::RunResult run = testsupport::RunProgram(self, "--crash \"" + results + "\"", options);
        if (!run.finished) {
            fprintf(stderr, "ReportBench: crash %d did not finish\n", i + 1);
            return 1;
        }
        testsupport::RemoveFolderTree(options.tempFolder);
    }

    const int kColumns = 11;
    std::vector<std::vector<double>> columns(kColumns);
    FILE* pFile = fopen(results.c_str(), "r");
    double values[kColumns];
    while (pFile && fscanf(pFile, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &values[0], &values[1], &values[2],
                           &values[3], &values[4], &values[5], &values[6], &values[7], &values[8], &values[9],
                           &values[10]) == kColumns) {
        for (int c = 0; c < kColumns; ++c)
            columns[c].push_back(values[c]);
    }
    if (pFile)
        fclose(pFile);
    testsupport::RemoveFolderTree(folder);
    if (columns[0].empty()) {
        fprintf(stderr, "ReportBench: no crash left its figures\n");
        return 1;
    }

    double dSize = Median(columns[7]);
    double dWrites = Median(columns[8]);
    printf("ReportBench: %u crashes, each in a fresh process; medians\n", static_cast<unsigned>(columns[0].size()));
    printf("  WriteCrashReport, whole          %9.2f ms\n", Median(columns[0]));
    printf("  text report (ErrorLog.txt)       %9.2f ms\n", Median(columns[1]));
    printf("    system section                 %9.2f ms\n", Median(columns[2]));
    printf("    stack section                  %9.2f ms\n", Median(columns[3]));
    printf("    module list                    %9.2f ms\n", Median(columns[4]));
    printf("  MiniDumpWriteDump                %9.2f ms\n", Median(columns[5]));
    // Wine's CreateProcessW answers TRUE for a missing program too: look for the file.
    printf("  reporter start (CreateProcessW)  %9.2f ms%s\n", Median(columns[6]),
           testsupport::FileExists(testsupport::ProgramPath("Tolvane.exe")) ? ""
                                                                           : "  (no Tolvane.exe beside the program)");
    printf("  report size                      %9.0f bytes\n", dSize);
    printf("  WriteFile calls for the report   %9.0f (one per %.0f bytes)\n", dWrites,
           dWrites > 0 ? dSize / dWrites : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--crash") == 0)
        return CrashOnce(argv[2]);
    int nRuns = argc > 1 ? atoi(argv[1]) : 15;
    return RunCrashes(nRuns > 0 ? nRuns : 15);
}
