// What the benchmarks share: the clock, the median of a column of figures, and the
// figures their child processes appended to a results file.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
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

// The "<kind> <value>" lines that runs appended to the file, by kind in the order written;
// empty when the file is missing.
inline std::map<std::string, std::vector<double>> ReadResults(const std::string& path)
{
    std::map<std::string, std::vector<double>> figures;
    FILE* pFile = fopen(path.c_str(), "r");
    char szKind[32];
    double dValue;
    while (pFile && fscanf(pFile, "%31s %lf", szKind, &dValue) == 2)
        figures[szKind].push_back(dValue);
    if (pFile)
        fclose(pFile);
    return figures;
}
