// How small Tolvane's gzip (Compress=gzip) makes the dumps it sends: a real stack
// overflow's dump (about 3 MB: the whole overflowed stack) and a real fault's, each made
// by the crash host in a folder without a reporter, then compressed as Tolvane does it.
// Prints the sizes and the median time; judges nothing.
#include <stdio.h>

#include <string>
#include <vector>

#include "BenchFigures.h"
#include "ChildProcess.h"
#include "CrashFilePaths.h"
#include "DumpCompression.h"
#include "TestFiles.h"

namespace {

// The dump the crash host leaves for the fault; "" when it left none.
std::string MakeDump(const std::string& host, const char* pszFault, const std::string& temp)
{
    testsupport::RunOptions options;
    options.tempFolder = temp;
    testsupport::RunResult run = testsupport::RunProgram(host, pszFault, options);
    if (!run.finished)
        return std::string();
    return testsupport::DumpPathBelow(temp);
}

}  // namespace

int main(int argc, char** argv)
{
    int nRuns = argc > 1 ? atoi(argv[1]) : 15;
    if (nRuns < 1)
        nRuns = 1;
    std::string folder = testsupport::MakeFreshFolder("compress-bench");
    // A copy without Tolvane.exe beside it: no reporter window comes up.
    std::string host = testsupport::CopyProgram(testsupport::ProgramPath("CrashHost.exe"), folder, "CrashHost.exe");
    printf("CompressBench: each dump gzipped %d times as Tolvane sends it; median time\n", nRuns);
    for (const char* pszFault : {"overflow", "write"}) {
        std::string temp = testsupport::MakeFreshFolder("compress-bench-run");
        std::string dump = MakeDump(host, pszFault, temp);
        ULONGLONG nDumpSize = testsupport::ReadWholeFile(dump).size();
        if (dump.empty() || nDumpSize == 0) {
            fprintf(stderr, "CompressBench: the crash host left no dump for %s\n", pszFault);
            return 1;
        }
        std::string packed = folder + "\\Crash.dmp.gz";
        std::vector<double> times;
        ULONGLONG nPacked = 0;
        volatile LONG nCancelled = 0;
        for (int i = 0; i < nRuns; ++i) {
            LONGLONG nStart = Now();
            if (!GzipFile(dump.c_str(), nDumpSize, packed.c_str(), &nCancelled, &nPacked)) {
                fprintf(stderr, "CompressBench: gzip of the %s dump failed\n", pszFault);
                return 1;
            }
            times.push_back(Milliseconds(Now() - nStart));
        }
        printf("  %-8s dump %9llu bytes -> gzipped %8llu bytes (%5.1f%%) in %7.2f ms\n", pszFault, nDumpSize, nPacked,
               100.0 * nPacked / nDumpSize, Median(times));
        testsupport::RemoveFolderTree(temp);
    }
    testsupport::RemoveFolderTree(folder);
    return 0;
}
