// What the benchmarks share: the clock, and the median of a column of figures.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

inline LONGLONG Now()
{
    LARGE_INTEGER n;
    QueryPerformanceCounter(&n);
    return n.QuadPart;
}

inline double Milliseconds(LONGLONG nTicks)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * nTicks / frequency.QuadPart;
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
