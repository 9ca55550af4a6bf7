// What InstallCrashHandlers takes of a 32-bit program's address space: every region it
// reserves or commits (the crash path's reserve, the dump's arena, the threads' stacks),
// and how much the largest free block shrinks, which bounds the largest allocation the
// program can still make. Each figure comes from a fresh copy of itself:
//
//   InstallSpaceBench.exe [RUNS]           RUNS copies (default 15); prints medians
//   InstallSpaceBench.exe --install FILE   installs once and appends "<taken> <largest>" in KiB
#include "BenchFigures.h"
#include "CrashHandlers.h"

#include "ChildProcess.h"
#include "TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct AddressSpace {
    SIZE_T nTaken;        // reserved or committed
    SIZE_T nLargestFree;
};

AddressSpace LookAtAddressSpace()
{
    AddressSpace space = {0, 0};
    MEMORY_BASIC_INFORMATION memory;
    for (BYTE* p = reinterpret_cast<BYTE*>(0x10000); VirtualQuery(p, &memory, sizeof(memory)) == sizeof(memory);) {
        if (memory.State == MEM_FREE && memory.RegionSize > space.nLargestFree)
            space.nLargestFree = memory.RegionSize;
        if (memory.State != MEM_FREE)
            space.nTaken += memory.RegionSize;
        BYTE* pNext = static_cast<BYTE*>(memory.BaseAddress) + memory.RegionSize;
        if (pNext <= p)
            break;
        p = pNext;
    }
    return space;
}

int MeasureInstall(const char* pszResults)
{
    AddressSpace before = LookAtAddressSpace();
    InstallCrashHandlers();
    AddressSpace after = LookAtAddressSpace();
    FILE* pFile = fopen(pszResults, "a");
    if (pFile == NULL)
        return 1;
    fprintf(pFile, "%ld %ld\n", static_cast<long>((after.nTaken - before.nTaken) / 1024),
            static_cast<long>((before.nLargestFree - after.nLargestFree) / 1024));
    fclose(pFile);
    return 0;
}

int RunAll(int nRuns)
{
    std::string folder = testsupport::MakeFreshFolder("install-space-bench");
    std::string results = folder + "\\results.txt";
    std::string self = testsupport::ProgramPath("InstallSpaceBench.exe");
    for (int i = 0; i < nRuns; ++i) {
        testsupport::RunResult run = testsupport::RunProgram(self, "--install \"" + results + "\"");
        if (!run.finished || run.exitCode != 0) {
            fprintf(stderr, "InstallSpaceBench: run %d did not end well\n", i + 1);
            return 1;
        }
    }
    std::vector<double> taken;
    std::vector<double> shrunk;
    FILE* pFile = fopen(results.c_str(), "r");
    long nTaken = 0;
    long nShrunk = 0;
    while (pFile && fscanf(pFile, "%ld %ld", &nTaken, &nShrunk) == 2) {
        taken.push_back(nTaken);
        shrunk.push_back(nShrunk);
    }
    if (pFile)
        fclose(pFile);
    testsupport::RemoveFolderTree(folder);
    if (taken.empty()) {
        fprintf(stderr, "InstallSpaceBench: no run left its figures\n");
        return 1;
    }
    printf("InstallSpaceBench: %d fresh processes, each measured around InstallCrashHandlers; medians\n", nRuns);
    // Wine maps each thread's stack whole, at least 1 MiB whatever is asked, with a
    // kernel-side stack of the same size beside it: the two threads take 4 MiB there.
    printf("  address space install takes          %9.0f KiB (reserved or committed)\n", Median(taken));
    printf("  largest free block shrinks by        %9.0f KiB (goal: 8192 KiB or less)\n", Median(shrunk));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--install") == 0)
        return MeasureInstall(argv[2]);
    int nRuns = argc > 1 ? atoi(argv[1]) : 15;
    return RunAll(nRuns > 0 ? nRuns : 15);
}
