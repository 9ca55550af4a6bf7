#include "SystemFigures.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>

namespace {

long Megabytes(DWORDLONG nBytes)
{
    return static_cast<long>((nBytes + 1048575) / 1048576);
}

// MemTotal of /proc/meminfo in KiB; 0 when it cannot be read. The file reports a size of
// 0, so it is read until its end.
DWORDLONG MachineMemoryKib()
{
    HANDLE hFile = CreateFileA("Z:\\proc\\meminfo", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return 0;
    std::string text;
    char buffer[4096];
    DWORD dwRead = 0;
    while (text.size() < 65536 && ReadFile(hFile, buffer, sizeof(buffer), &dwRead, NULL) && dwRead > 0)
        text.append(buffer, dwRead);
    CloseHandle(hFile);
    size_t nAt = text.find("MemTotal:");
    if (nAt == std::string::npos)
        return 0;
    return strtoull(text.c_str() + nAt + 9, nullptr, 10);
}

MEMORYSTATUSEX QueryMemory()
{
    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatusEx(&memory);
    return memory;
}

// A figure within [low - tolerance, high + tolerance], all in MiB.
void ExpectWithin(long nFigure, long nLow, long nHigh, long nTolerance)
{
    EXPECT_GE(nFigure, nLow - nTolerance) << "seen from " << nLow << " to " << nHigh;
    EXPECT_LE(nFigure, nHigh + nTolerance) << "seen from " << nLow << " to " << nHigh;
}

}  // namespace

void MemoryRange::Add(const MEMORYSTATUSEX& memory)
{
    nLowAvailPhys = std::min(nLowAvailPhys, memory.ullAvailPhys);
    nHighAvailPhys = std::max(nHighAvailPhys, memory.ullAvailPhys);
    nLowAvailPageFile = std::min(nLowAvailPageFile, memory.ullAvailPageFile);
    nHighAvailPageFile = std::max(nHighAvailPageFile, memory.ullAvailPageFile);
    nLowLoad = std::min(nLowLoad, static_cast<long>(memory.dwMemoryLoad));
    nHighLoad = std::max(nHighLoad, static_cast<long>(memory.dwMemoryLoad));
}

MemorySampler::MemorySampler()
{
    m_range.Add(QueryMemory());
    m_thread = std::thread([this] {
        while (!m_bStop.load()) {
            m_range.Add(QueryMemory());
            Sleep(5);
        }
    });
}

MemorySampler::~MemorySampler() { Stop(); }

const MemoryRange& MemorySampler::Stop()
{
    if (m_thread.joinable()) {
        m_bStop = true;
        m_thread.join();
        m_range.Add(QueryMemory());
    }
    return m_range;
}

void ExpectPlatformFigures(const std::vector<std::string>& lines, const MemoryRange& seen, long nLoadTolerance,
                           long nFreeTolerance, long nAddressTolerance)
{
    ASSERT_EQ(11u, lines.size());
    SYSTEM_INFO systemInfo = {};
    GetSystemInfo(&systemInfo);
    EXPECT_EQ(std::to_string(systemInfo.dwNumberOfProcessors) + " processor(s), type " +
                  std::to_string(systemInfo.dwProcessorType) + ".",
              lines[3]);

    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof(memory);
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    ASSERT_NE(std::string::npos, lines[4].find('%'));
    EXPECT_EQ("% memory in use.", lines[4].substr(lines[4].find('%')));
    long nLoad = atol(lines[4].c_str());
    ExpectWithin(nLoad, seen.nLowLoad, seen.nHighLoad, nLoadTolerance);

    struct Figure {
        const char* pszSuffix;
        DWORDLONG nLowBytes, nHighBytes;
        long nTolerance;
    };
    const Figure kFigures[] = {
        {" MBytes physical memory.", memory.ullTotalPhys, memory.ullTotalPhys, 0},
        {" MBytes physical memory free.", seen.nLowAvailPhys, seen.nHighAvailPhys, nFreeTolerance},
        {" MBytes paging file.", memory.ullTotalPageFile, memory.ullTotalPageFile, 0},
        {" MBytes paging file free.", seen.nLowAvailPageFile, seen.nHighAvailPageFile, nFreeTolerance},
        {" MBytes user address space.", memory.ullTotalVirtual, memory.ullTotalVirtual, 0},
        // The writer's own address space, not the test's: near the test's own figure.
        {" MBytes user address space free.", memory.ullAvailVirtual, memory.ullAvailVirtual, nAddressTolerance},
    };
    long nFigures[6] = {};
    for (int i = 0; i < 6; ++i) {
        const std::string& line = lines[5 + i];
        SCOPED_TRACE(line);
        size_t nSpace = line.find(' ');
        ASSERT_NE(std::string::npos, nSpace);
        EXPECT_EQ(kFigures[i].pszSuffix, line.substr(nSpace));
        nFigures[i] = atol(line.c_str());
        ExpectWithin(nFigures[i], Megabytes(kFigures[i].nLowBytes), Megabytes(kFigures[i].nHighBytes),
                     kFigures[i].nTolerance);
    }

    // The lines of one report agree: each free figure within its total, the load what the
    // physical figures make (whole percents of figures rounded to MiB), and the paging file
    // holding at least the physical memory (its total is the commit limit).
    const long nTotalPhys = nFigures[0], nFreePhys = nFigures[1];
    EXPECT_GT(nTotalPhys, 0);
    EXPECT_LE(nFreePhys, nTotalPhys);
    EXPECT_LE(nFigures[3], nFigures[2]);
    EXPECT_LE(nFigures[5], nFigures[4]);
    EXPECT_GE(nFigures[2], nTotalPhys);
    if (nTotalPhys > 0) {
        EXPECT_NEAR(100.0 * (nTotalPhys - nFreePhys) / nTotalPhys, static_cast<double>(nLoad), 1.0);
    }

    // The machine's memory, however much more than a 32-bit program can address. Wine
    // counts the physical pages from the second one, so the figure may be a page short of
    // MemTotal: one MiB either way of rounding.
    DWORDLONG nMachineKib = MachineMemoryKib();
    ASSERT_NE(0u, nMachineKib) << "Z:\\proc\\meminfo has no MemTotal";
    EXPECT_NEAR(Megabytes(nMachineKib * 1024), nTotalPhys, 1);
}
