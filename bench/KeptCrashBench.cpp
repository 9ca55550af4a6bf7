// What keeping each crash in the store costs the crash path: this crash's folder made,
// the writer's old names removed and a second name given to each new file, against the
// writer's two files made alone. Prints figures, judges nothing: KeptCrashBench [RUNS].
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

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
    for (int i = 0; i < nRuns; ++i) {
        LONGLONG nStart = Now();
        WriteCrashFiles(pInputs, FALSE);
        plain.push_back(Milliseconds(Now() - nStart));
        // A store folder's name has milliseconds: one crash per millisecond at most.
        Sleep(2);
        nStart = Now();
        WriteCrashFiles(pInputs, TRUE);
        kept.push_back(Milliseconds(Now() - nStart));
    }
    printf("Kept crash (%d runs, median): the two crash files %.2f ms alone, %.2f ms kept in the store "
           "(folder, old names removed, two links): %.2f ms more\n",
           nRuns, Median(plain), Median(kept), Median(kept) - Median(plain));
    testsupport::RemoveFolderTree(temp);
    return 0;
}
