// What a structured-exception guard costs when nothing faults: the same small body
// called plainly, inside SehTryExcept and inside SehTryFinally. Prints figures only; an
// argument (the runs of the other benchmarks) is taken and not used.
#include "SehGuard.h"

#include <stdio.h>

namespace {

volatile LONG g_nSink;

__attribute__((noinline)) void Body() { g_nSink = g_nSink + 1; }

double Seconds(LARGE_INTEGER start, LARGE_INTEGER end, LARGE_INTEGER frequency)
{
    return double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

template <class Run>
double NanosecondsPerCall(int nCalls, Run run)
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < nCalls; ++i)
        run();
    QueryPerformanceCounter(&end);
    return Seconds(start, end, frequency) * 1e9 / nCalls;
}

}  // namespace

int main()
{
    const int kCalls = 10000000;
    double plain = NanosecondsPerCall(kCalls, [] { Body(); });
    double except = NanosecondsPerCall(kCalls, [] { SehTryExcept([] { Body(); }, SehAcceptAll, [] {}); });
    double final = NanosecondsPerCall(kCalls, [] { SehTryFinally([] { Body(); }, [] {}); });
    printf("GuardBench: %d calls of a small body per variant; time per call\n", kCalls);
    printf("  plain call                %8.2f ns\n", plain);
    printf("  inside SehTryExcept       %8.2f ns (+%.2f ns)\n", except, except - plain);
    printf("  inside SehTryFinally      %8.2f ns (+%.2f ns)\n", final, final - plain);
    return 0;
}
