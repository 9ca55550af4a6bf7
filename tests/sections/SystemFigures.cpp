#include "SystemFigures.h"

#include <gtest/gtest.h>
#include <windows.h>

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

}  // namespace

void ExpectPlatformFigures(const std::vector<std::string>& lines, long nLoadTolerance, long nFreeTolerance,
                           long nAddressTolerance)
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
    EXPECT_NEAR(static_cast<long>(memory.dwMemoryLoad), nLoad, nLoadTolerance);

    struct Figure {
        const char* pszSuffix;
        DWORDLONG nBytes;
        long nTolerance;
    };
    const Figure kFigures[] = {
        {" MBytes physical memory.", memory.ullTotalPhys, 0},
        {" MBytes physical memory free.", memory.ullAvailPhys, nFreeTolerance},
        {" MBytes paging file.", memory.ullTotalPageFile, 0},
        {" MBytes paging file free.", memory.ullAvailPageFile, nFreeTolerance},
        {" MBytes user address space.", memory.ullTotalVirtual, 0},
        {" MBytes user address space free.", memory.ullAvailVirtual, nAddressTolerance},
    };
    long nFigures[6] = {};
    for (int i = 0; i < 6; ++i) {
        const std::string& line = lines[5 + i];
        SCOPED_TRACE(line);
        size_t nSpace = line.find(' ');
        ASSERT_NE(std::string::npos, nSpace);
        EXPECT_EQ(kFigures[i].pszSuffix, line.substr(nSpace));
        nFigures[i] = atol(line.c_str());
        EXPECT_NEAR(Megabytes(kFigures[i].nBytes), nFigures[i], kFigures[i].nTolerance);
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
