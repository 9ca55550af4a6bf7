// The code window around an address, on real pages of this process: a page that can be
// read between two that can't.
#include "CodeWindow.h"

#include <gtest/gtest.h>

namespace {

class ReadablePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        m_nPage = system.dwPageSize;
        m_pPages = static_cast<BYTE*>(VirtualAlloc(NULL, 3 * m_nPage, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
        ASSERT_NE(nullptr, m_pPages);
        DWORD dwOld = 0;
        ASSERT_TRUE(VirtualProtect(m_pPages + m_nPage, m_nPage, PAGE_EXECUTE_READ, &dwOld));
    }
    void TearDown() override
    {
        if (m_pPages != NULL)
            VirtualFree(m_pPages, 0, MEM_RELEASE);
    }
    ULONG_PTR Readable(DWORD nOffset) const { return reinterpret_cast<ULONG_PTR>(m_pPages + m_nPage) + nOffset; }

    BYTE* m_pPages = NULL;
    DWORD m_nPage = 0;
};

struct WindowCase {
    const char* pszName;
    DWORD nOffset;        // of the address in the readable page
    DWORD nStartOffset;   // of the window's start
    DWORD nBytes;
};

}  // namespace

TEST_F(ReadablePage, CodeWindowIsCutWhereMemoryCantBeRead)
{
    const WindowCase kCases[] = {
        {"inside the page: half before, half after", 1000, 1000 - 128, 256},
        {"near its start: from the page's start", 16, 0, 16 + 128},
        {"at its start", 0, 0, 128},
        {"near its end: to the page's end", m_nPage - 2, m_nPage - 2 - 128, 130},
    };
    for (const WindowCase& windowCase : kCases) {
        SCOPED_TRACE(windowCase.pszName);
        ULONG_PTR dwStart = 0;
        DWORD nBytes = 0;
        ASSERT_TRUE(FindCodeWindow(Readable(windowCase.nOffset), &dwStart, &nBytes));
        EXPECT_EQ(Readable(windowCase.nStartOffset), dwStart);
        EXPECT_EQ(windowCase.nBytes, nBytes);
    }
}

TEST_F(ReadablePage, NoCodeWindowWhereTheAddressCantBeRead)
{
    ULONG_PTR dwStart = 0;
    DWORD nBytes = 0;
    EXPECT_FALSE(FindCodeWindow(0, &dwStart, &nBytes));
    EXPECT_FALSE(FindCodeWindow(reinterpret_cast<ULONG_PTR>(m_pPages) + 100, &dwStart, &nBytes));
    EXPECT_FALSE(FindCodeWindow(Readable(m_nPage), &dwStart, &nBytes));
}

TEST_F(ReadablePage, RangeIsReadableOnlyWhenEveryByteIs)
{
    EXPECT_TRUE(IsReadableRange(Readable(0), m_nPage));
    EXPECT_TRUE(IsReadableRange(Readable(10), 20));
    EXPECT_FALSE(IsReadableRange(Readable(10), m_nPage));
    EXPECT_FALSE(IsReadableRange(Readable(0) - 1, 2));
    EXPECT_FALSE(IsReadableRange(Readable(0), 0));
    // A range past the top of the address space.
    EXPECT_FALSE(IsReadableRange(static_cast<ULONG_PTR>(0) - 0x100, 0x200));
}
