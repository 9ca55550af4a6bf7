#include "SystemFigures.h"

#include "SystemSection.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

void ExpectPlatformFigures(const std::vector<std::string>& lines, long nLoadTolerance, long nFreeTolerance,
                           long nAddressTolerance)
{
    ASSERT_EQ(11u, lines.size());
    SYSTEM_INFO systemInfo = {};
    GetSystemInfo(&systemInfo);
    EXPECT_EQ(std::to_string(systemInfo.dwNumberOfProcessors) + " processor(s), type " +
                  std::to_string(systemInfo.dwProcessorType) + ".",
              lines[3]);

    MEMORYSTATUS memory = {};
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatus(&memory);
    ASSERT_NE(std::string::npos, lines[4].find('%'));
    EXPECT_EQ("% memory in use.", lines[4].substr(lines[4].find('%')));
    EXPECT_NEAR(static_cast<long>(memory.dwMemoryLoad), atol(lines[4].c_str()), nLoadTolerance);

    struct Figure {
        const char* pszSuffix;
        DWORD dwBytes;
        long nTolerance;
    };
    const Figure kFigures[] = {
        {" MBytes physical memory.", memory.dwTotalPhys, 0},
        {" MBytes physical memory free.", memory.dwAvailPhys, nFreeTolerance},
        {" MBytes paging file.", memory.dwTotalPageFile, 0},
        {" MBytes paging file free.", memory.dwAvailPageFile, nFreeTolerance},
        {" MBytes user address space.", memory.dwTotalVirtual, 0},
        {" MBytes user address space free.", memory.dwAvailVirtual, nAddressTolerance},
    };
    for (int i = 0; i < 6; ++i) {
        const std::string& line = lines[5 + i];
        SCOPED_TRACE(line);
        size_t nSpace = line.find(' ');
        ASSERT_NE(std::string::npos, nSpace);
        EXPECT_EQ(kFigures[i].pszSuffix, line.substr(nSpace));
        EXPECT_NEAR(static_cast<long>(BytesToMegabytes(kFigures[i].dwBytes)), atol(line.c_str()),
                    kFigures[i].nTolerance);
    }
}
