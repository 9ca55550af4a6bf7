/*
 * Holds the system section's output against values the tests state or read for themselves. Two
 * table-driven tests call the helpers for file times and megabytes directly at the edges of their
 * ranges. The last one captures the whole section while a sampler records memory readings, then
 * passes the lines and the range seen to the shared figure checks.
 */
#include "SystemSection.h"

#include "ReportCapture.h"
#include "SystemFigures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

FILETIME UtcTime(WORD wYear, WORD wMonth, WORD wDay, WORD wHour, WORD wMinute, WORD wSecond)
{
    SYSTEMTIME st = {};
    st.wYear = wYear;
    st.wMonth = wMonth;
    st.wDay = wDay;
    st.wHour = wHour;
    st.wMinute = wMinute;
    st.wSecond = wSecond;
    FILETIME ft = {};
    SystemTimeToFileTime(&st, &ft);
    return ft;
}

// Joins the halves into one count of 100-nanosecond units, so that times can be subtracted: nine
// hours are 324,000,000,000.
ULONGLONG Ticks(const FILETIME& ft)
{
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

}  // namespace

// The test runs with TZ=JST-9: local time is UTC + 9 hours all year.
TEST(FormatFileTime, ShowsLocalDateAndTimeAtTwoSecondResolution)
{
    FILETIME ftUtc = UtcTime(2000, 1, 1, 0, 0, 0);
    FILETIME ftLocal = {};
    ASSERT_TRUE(FileTimeToLocalFileTime(&ftUtc, &ftLocal));
    // The expected texts below hold for this offset alone, so another zone ends the test here.
    ASSERT_EQ(9ULL * 3600 * 10000000, Ticks(ftLocal) - Ticks(ftUtc)) << "the zone is not UTC+9";

    struct Case {
        FILETIME ftUtc;
        const char* pszExpected;
    };
    const Case kCases[] = {
        // Local 31 December 2107 23:59:59, the last DOS second: rounded down to even.
        {UtcTime(2107, 12, 31, 14, 59, 59), "12/31/2107 23:59:58"},
        // Local 1 January 2108 00:00:00 is past the DOS range.
        {UtcTime(2107, 12, 31, 15, 0, 0), ""},
        {UtcTime(2236, 5, 1, 12, 0, 0), ""},
        {UtcTime(1979, 6, 15, 12, 0, 0), ""},
        // Local 1 January 1980 08:59:59 (UTC is still in 1979): the first DOS day.
        {UtcTime(1979, 12, 31, 23, 59, 59), "1/1/1980 08:59:58"},
        // Local midnight of 1 January 2000 is the previous day in UTC.
        {UtcTime(1999, 12, 31, 15, 0, 0), "1/1/2000 00:00:00"},
        // A UTC evening is the next local morning.
        {UtcTime(2024, 3, 7, 20, 5, 2), "3/8/2024 05:05:02"},
        {UtcTime(2024, 3, 7, 0, 5, 3), "3/7/2024 09:05:02"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszExpected);
        char szText[100];
        // With no zero byte in the buffer beforehand, the rows expecting "" pass only if the
        // function writes the terminator itself.
        memset(szText, 'x', sizeof(szText));
        FormatFileTime(c.ftUtc, szText);
        EXPECT_STREQ(c.pszExpected, szText);
    }
}

TEST(SystemSection, MegabytesRoundUp)
{
    struct Case {
        DWORD dwBytes;
        DWORD dwMegabytes;
    };
    // The last row guards against overflow: adding 1048575 to 0xFFFFFFFF before dividing would
    // wrap to 1048574 in 32 bits and give 0, not 4096.
    const Case kCases[] = {
        {0, 0}, {1, 1}, {1048575, 1}, {1048576, 1}, {1048577, 2}, {0x7FFFFFFF, 2048}, {0x80000000, 2048},
        {0xFFFFFFFF, 4096},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dwBytes);
        EXPECT_EQ(c.dwMegabytes, BytesToMegabytes(c.dwBytes));
    }
}

TEST(SystemSection, WritesElevenLinesWithThePlatformFigures)
{
    // Started before the capture and stopped straight after it, so the range spans the moment the
    // section reads its figures.
    MemorySampler sampler;
    std::string text = CaptureReport([](HANDLE hFile) { WriteSystemSection(hFile); });
    const MemoryRange& seen = sampler.Stop();
    std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(11u, lines.size()) << text;
    EXPECT_EQ(0u, lines[0].rfind("Error occurred at ", 0));
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(NULL, szPath, MAX_PATH);
    char szUser[256] = {};
    DWORD dwUser = sizeof(szUser);
    GetUserNameA(szUser, &dwUser);
    EXPECT_EQ(std::string(szPath) + ", run by " + szUser + ".", lines[1]);
    EXPECT_EQ(0u, lines[2].rfind("Operating system:  ", 0));
    ExpectPlatformFigures(lines, seen, 5, 256, 64);
}
