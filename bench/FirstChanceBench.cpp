// What the vectored entry costs each exception a program handles itself, with and without
// the crash handlers installed: a RaiseException caught by the program's guard, an
// access violation it handles, and a C++ throw it catches (on x64 GCC raises each throw
// through the platform's dispatcher, so every vectored handler sees it; on x86 none does). Each run is a fresh copy of itself, the two kinds of run
// taking turns, so that a change of the machine's load falls on both alike:
//
//   FirstChanceBench.exe [RUNS]                 RUNS of each (default 15); prints medians
//   FirstChanceBench.exe --without RESULTS      times the exceptions in a plain process
//   FirstChanceBench.exe --with RESULTS         the same after InstallCrashHandlers
#include "BenchFigures.h"
#include "CrashHandlers.h"
#include "SehGuard.h"

#include "ChildProcess.h"
#include "FaultInstructions.h"
#include "TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const int kExceptions = 20000;
const int kWarmUp = 500;
const DWORD kBenchExceptionCode = 0xE0424E43;

void RaiseAndCatch()
{
    SehTryExcept([] { RaiseException(kBenchExceptionCode, 0, 0, NULL); }, SehAcceptAll, [] {});
}

void FaultAndHandle()
{
    SehTryExcept([] { WriteThroughPointer(NULL); }, SehAcceptAll, [] {});
}

__attribute__((noinline)) void ThrowAndCatch()
{
    try {
        throw std::runtime_error("bench");
    } catch (const std::exception&) {
    }
}

// Microseconds per exception.
template <class Run>
double MicrosecondsEach(Run run)
{
    for (int i = 0; i < kWarmUp; ++i)
        run();
    LONGLONG nStart = Now();
    for (int i = 0; i < kExceptions; ++i)
        run();
    return Milliseconds(Now() - nStart) * 1000.0 / kExceptions;
}

int Measure(bool bInstalled, const char* pszResults)
{
    if (bInstalled)
        InstallCrashHandlers();
    double dRaise = MicrosecondsEach(RaiseAndCatch);
    double dFault = MicrosecondsEach(FaultAndHandle);
    double dThrow = MicrosecondsEach(ThrowAndCatch);
    FILE* pFile = fopen(pszResults, "a");
    if (!pFile)
        return 1;
    const char* pszSide = bInstalled ? "with" : "without";
    fprintf(pFile, "raise-%s %.4f\nfault-%s %.4f\nthrow-%s %.4f\n", pszSide, dRaise, pszSide, dFault, pszSide,
            dThrow);
    fclose(pFile);
    return 0;
}

void PrintPair(const char* pszLabel, const std::vector<double>& without, const std::vector<double>& with)
{
    double dWithout = Median(without);
    double dWith = Median(with);
    printf("  %s:\n", pszLabel);
    printf("    without the library      %8.3f us\n", dWithout);
    printf("    with it                  %8.3f us (%+.1f %%)\n", dWith,
           dWithout > 0 ? 100.0 * (dWith - dWithout) / dWithout : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && (strcmp(argv[1], "--with") == 0 || strcmp(argv[1], "--without") == 0))
        return Measure(strcmp(argv[1], "--with") == 0, argv[2]);
    int nRuns = argc > 1 ? atoi(argv[1]) : 15;
    if (nRuns < 1)
        nRuns = 15;

    std::string folder = testsupport::MakeFreshFolder("first-chance-bench");
    std::string self =
        testsupport::CopyProgram(testsupport::ProgramPath("FirstChanceBench.exe"), folder, "FirstChanceBench.exe");
    if (self.empty()) {
        fprintf(stderr, "FirstChanceBench: the copy was not made in %s\n", folder.c_str());
        return 1;
    }
    std::string results = folder + "\\results.txt";
    for (int i = 0; i < nRuns; ++i) {
        for (const char* pszMode : {"--without", "--with"}) {
            testsupport::RunOptions options;
            options.tempFolder = testsupport::MakeFreshFolder("first-chance-bench-run");
            testsupport::RunResult run = testsupport::RunProgram(self, std::string(pszMode) + " \"" + results + "\"", options);
            testsupport::RemoveFolderTree(options.tempFolder);
            if (!run.finished || run.exitCode != 0) {
                fprintf(stderr, "FirstChanceBench: %s run %d did not end well\n", pszMode, i + 1);
                return 1;
            }
        }
    }

    std::map<std::string, std::vector<double>> figures = ReadResults(results);
    testsupport::RemoveFolderTree(folder);
    if (figures["raise-with"].empty() || figures["fault-without"].empty()) {
        fprintf(stderr, "FirstChanceBench: no run left its figures\n");
        return 1;
    }

    printf("FirstChanceBench: %d runs of each, alternating fresh processes, %d exceptions a run; medians of the "
           "time per exception\n",
           nRuns, kExceptions);
    PrintPair("RaiseException caught by the program", figures["raise-without"], figures["raise-with"]);
    PrintPair("access violation the program handles", figures["fault-without"], figures["fault-with"]);
    PrintPair("C++ exception the program catches", figures["throw-without"], figures["throw-with"]);
    return 0;
}
