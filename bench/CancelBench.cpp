// How soon Cancel lets go under Wine: the real Tolvane sending to the test collector on
// 127.0.0.1, cancelled during a slow send and after the whole form went out (a collector
// that never answers); the time from the click to the window offering a send again.
// Prints the medians; judges nothing.
#include <stdio.h>

#include <string>
#include <vector>

#include "BenchFigures.h"
#include "Collector.h"
#include "ReporterWindow.h"
#include "SendingScene.h"
#include "TolvaneIds.h"

namespace {

// One send cancelled once it is under way (or, with bWholeForm, once the collector has the
// whole form); the milliseconds from the click to the button's return, or a negative
// value when something did not happen.
double TimeOneCancel(Collector* pCollector, const std::string& path, bool bWholeForm)
{
    SendingScene scene("cancel-bench");
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(bWholeForm ? 100 * 1000 : kSlowDumpSize);
    if (!scene.LayOut(&report, &dump) || !scene.WriteCollectorIni(pCollector->HttpUrl(path), 600))
        return -1;
    ReporterWindow window;
    if (!scene.Start(&window))
        return -1;
    window.Click(IDC_SEND);
    ReceivedRequest request;
    if (bWholeForm ? !pCollector->WaitForRequest(path, 30000, &request) : !WaitUntilSendIsUnderWay(window))
        return -1;
    LONGLONG nStart = Now();
    window.Click(IDC_SEND);
    if (WaitForSendOutcome(window, 60000).empty())
        return -1;
    double dMs = Milliseconds(Now() - nStart);
    DWORD dwExitCode = 0;
    window.Close(&dwExitCode);
    return dMs;
}

}  // namespace

int main(int argc, char** argv)
{
    int nRuns = argc > 1 ? atoi(argv[1]) : 15;
    if (nRuns < 1)
        nRuns = 1;
    Collector collector;
    if (!collector.Start()) {
        fprintf(stderr, "CancelBench: the test collector did not start\n");
        return 1;
    }
    printf("CancelBench: %d cancels of each kind; median from the click to the window offering a send again\n",
           nRuns);
    for (bool bWholeForm : {false, true}) {
        std::vector<double> times;
        for (int i = 0; i < nRuns; ++i) {
            std::string path = std::string(bWholeForm ? "/silent/" : "/slowfirst/") + std::to_string(i);
            double dMs = TimeOneCancel(&collector, path, bWholeForm);
            if (dMs < 0) {
                fprintf(stderr, "CancelBench: run %d did not go as planned\n", i + 1);
                return 1;
            }
            times.push_back(dMs);
        }
        printf("  %-40s %8.1f ms (slowest %.1f ms)\n",
               bWholeForm ? "after the whole form went out" : "during a slow send", Median(times),
               *std::max_element(times.begin(), times.end()));
    }
    return 0;
}
