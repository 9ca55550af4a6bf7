// What keeping each crash in the store costs the crash path: this crash's folder made,
// the writer's old names removed and a second name given to each new file, against the
// writer's two files made alone. Prints figures, judges nothing: KeptCrashBench [RUNS].
// The cost is the difference of the two medians; one smaller than the runs' own spread is
// noise, and reads as such rather than as a saving.
#include <windows.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "CrashFolder.h"
#include "KeptCrash.h"
#include "NtFiles.h"
#include "ReportInputs.h"
#include "TestFiles.h"

namespace {

void WriteAndClose(HANDLE hFile, DWORD dwBytes)
{
    static char s_data[1 << 20];
    DWORD dwWritten = 0;
    WriteFile(hFile, s_data, dwBytes, &dwWritten, NULL);
    CloseHandle(hFile);
}

// The writer's two files, of a report's and a small dump's size.
void WriteCrashFiles(const ReportInputs* pInputs, BOOL bKept)
{
    if (bKept)
        PrepareKeptCrash();
    HANDLE hReport = CreateCrashFileNt(pInputs->wszReportPath);
    if (bKept)
        KeepCrashFile(hReport, kReportFileName);
    WriteAndClose(hReport, 60 * 1000);
    HANDLE hDump = CreateCrashFileNt(pInputs->wszDumpPath);
    if (bKept)
        KeepCrashFile(hDump, kDumpFileName);
    WriteAndClose(hDump, 1000 * 1000);
}

// The width of the middle half of the figures.
double Spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n == 0 ? 0 : values[(3 * n) / 4 < n ? (3 * n) / 4 : n - 1] - values[n / 4];
}

void TimeOneCase(const ReportInputs* pInputs, BOOL bKept, std::vector<double>* pTimes)
{
    // A store folder's name has milliseconds: one crash per millisecond at most.
    if (bKept)
        Sleep(2);
    LONGLONG nStart = Now();
    WriteCrashFiles(pInputs, bKept);
    pTimes->push_back(Milliseconds(Now() - nStart));
}

}  // namespace

int main(int argc, char** argv)
{
    int nRuns = argc > 1 ? atoi(argv[1]) : 15;
    std::string temp = testsupport::MakeFreshFolder("kept-bench");
    SetEnvironmentVariableA("TMP", temp.c_str());
    SetEnvironmentVariableA("TEMP", temp.c_str());
    GatherReportInputs();
    const ReportInputs* pInputs = GetReportInputs();
    EnsureFolderNt(pInputs->wszCrashFolder);
    EnsureFolderNt(pInputs->wszCrashSubfolder);
    std::vector<double> plain;
    std::vector<double> kept;
    // The two cases in turns, each first in every other round, so that neither is always
    // the one that finds the files of the other.
    for (int i = 0; i < nRuns; ++i) {
        BOOL bKeptFirst = i % 2;
        TimeOneCase(pInputs, bKeptFirst, bKeptFirst ? &kept : &plain);
        TimeOneCase(pInputs, !bKeptFirst, bKeptFirst ? &plain : &kept);
    }
    double dCost = Median(kept) - Median(plain);
    double dNoise = std::max(Spread(plain), Spread(kept));
    printf("KeptCrashBench: %d runs of each case in turns, medians; the cost is the difference of the medians, "
           "below the noise when smaller than the wider middle half of either case's runs\n",
           nRuns);
    printf("  the two crash files alone                                     %.2f ms\n", Median(plain));
    printf("  kept in the store (folder, old names removed, two links)      %.2f ms\n", Median(kept));
    if (fabs(dCost) <= dNoise)
        printf("  cost of keeping  below the noise (%.2f ms, runs spread %.2f ms)\n", dCost, dNoise);
    else
        printf("  cost of keeping                                               %.2f ms (runs spread %.2f ms)\n",
               dCost, dNoise);
    testsupport::RemoveFolderTree(temp);
    return 0;
}
