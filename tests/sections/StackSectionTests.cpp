/*
 * Checks the stack dump's exact text, mostly on pages the tests fill themselves, so that the
 * start, the limit and any unreadable page are known. Dump runs WriteStackRange on such a range
 * and captures the output; the last test runs WriteStackSection on the live stack instead. A full
 * line is 64 characters: 12 for the address, 36 for four words of nine, and 16 for the bytes as
 * text.
 */
#include "StackSection.h"

#include "ReportCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const std::string kHeading = "\r\n\r\nStack:\r\n";
const std::string kFaultText = "Exception encountered during stack dump.\r\n";

// Pages that a test fills as a stack; a page can be made unreadable to place a fault.
class StackPages {
public:
    // The fill repeats a to z, so it holds neither spaces nor dots: a double space in a dump of it
    // can come only from padding.
    explicit StackPages(int nPages) : m_nSize(nPages * 4096)
    {
        m_pBase = static_cast<BYTE*>(VirtualAlloc(NULL, m_nSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        for (int i = 0; i < m_nSize; ++i)
            m_pBase[i] = static_cast<BYTE>('a' + i % 26);
    }
    ~StackPages() { VirtualFree(m_pBase, 0, MEM_RELEASE); }
    StackPages(const StackPages&) = delete;
    StackPages& operator=(const StackPages&) = delete;

    BYTE* At(int nOffset) const { return m_pBase + nOffset; }
    // One past the last byte, which is the limit the dump must stop at.
    ULONG_PTR End() const { return reinterpret_cast<ULONG_PTR>(m_pBase) + m_nSize; }
    void MakeUnreadable(int nPage)
    {
        DWORD dwOld = 0;
        VirtualProtect(m_pBase + nPage * 4096, 4096, PAGE_NOACCESS, &dwOld);
    }

private:
    BYTE* m_pBase;
    int m_nSize;
};

// nBase is the exclusive upper limit; pStart need not be aligned.
std::string Dump(const void* pStart, ULONG_PTR nBase)
{
    return CaptureReport(
        [&](HANDLE hFile) { WriteStackRange(hFile, static_cast<const DWORD*>(pStart), nBase); });
}

std::string Hex8(ULONG_PTR n)
{
    char sz[16];
    snprintf(sz, sizeof(sz), "%08x", static_cast<unsigned>(n));
    return sz;
}

}  // namespace

TEST(StackSection, ShowsWordsInHexAndTheirBytesAsCharacters)
{
    StackPages pages(1);
    // Twenty bytes make five words: one full line and a second with one word, padded by 27 spaces
    // for three missing words of nine characters. The low byte comes first in memory, so
    // 0x31303030 reads as 0001.
    DWORD* pWords = reinterpret_cast<DWORD*>(pages.At(4096 - 20));
    pWords[0] = 0x31303030;  // "0001"
    pWords[1] = 0x41414141;  // "AAAA"
    pWords[2] = 0;
    pWords[3] = 0;
    pWords[4] = 0;
    std::string text = Dump(pWords, pages.End());
    std::string address = Hex8(reinterpret_cast<ULONG_PTR>(pWords));
    std::string address2 = Hex8(reinterpret_cast<ULONG_PTR>(pWords + 4));
    EXPECT_EQ(kHeading + "0x" + address + ": 31303030 41414141 00000000 00000000 0001AAAA........\r\n" +
                  "0x" + address2 + ": 00000000 " + std::string(27, ' ') + "....\r\n" + "\r\n",
              text);
}

TEST(StackSection, PartialLastLinePadsMissingWords)
{
    StackPages pages(2);
    // Covers each remainder of four with one and with two full lines. Six words, for example, give
    // one full line, a last line of 48 + 8 = 56 characters and the closing empty line, so three
    // lines.
    for (int nWords = 4; nWords <= 11; ++nWords) {
        SCOPED_TRACE(nWords);
        std::string text = Dump(pages.At(8192 - 4 * nWords), pages.End());
        ASSERT_EQ(0u, text.find(kHeading));
        std::vector<std::string> lines = SplitLines(text.substr(kHeading.size()));
        int nFull = nWords / 4;
        int nRest = nWords % 4;
        ASSERT_EQ(static_cast<size_t>(nFull + (nRest ? 1 : 0) + 1), lines.size());
        EXPECT_EQ("", lines.back());
        for (int i = 0; i < nFull; ++i) {
            EXPECT_EQ(12u + 36u + 16u, lines[i].size()) << lines[i];
            EXPECT_EQ(std::string::npos, lines[i].find("  ")) << lines[i];
        }
        if (nRest) {
            const std::string& last = lines[nFull];
            // The character column starts 48 characters in, whatever the word count.
            EXPECT_EQ(static_cast<size_t>(48 + 4 * nRest), last.size()) << last;
            // With two words left, the gap starts at 12 + 18 = 30 and is 18 wide; the check after
            // it finds the last hex digit at 28, before the separating space.
            EXPECT_EQ(std::string(9 * (4 - nRest), ' '), last.substr(12 + 9 * nRest, 9 * (4 - nRest)));
            EXPECT_NE(' ', last[12 + 9 * nRest - 2]);
        }
    }
}

TEST(StackSection, StartAtOrAboveTheLimitGivesOnlyTheFrame)
{
    StackPages pages(1);
    // 0 starts on the limit, 1 to 3 leave less than a whole word, and -4 starts four bytes above
    // it. A plain unequal test against the limit would run on in the last case.
    for (int nBack : {0, 1, 2, 3, -4}) {
        SCOPED_TRACE(nBack);
        EXPECT_EQ(kHeading + "\r\n", Dump(reinterpret_cast<const void*>(pages.End() - nBack), pages.End()));
    }
}

TEST(StackSection, DeepStackIsCutAfter3072Words)
{
    // Five pages hold 5120 words, more than the cut. 3072 words are 12288 bytes or 768 lines, so
    // the last line starts 16 bytes before offset 12288, and the closing empty line still follows.
    StackPages pages(5);
    std::string text = Dump(pages.At(0), pages.End());
    std::vector<std::string> lines = SplitLines(text.substr(kHeading.size()));
    ASSERT_EQ(768u + 1u, lines.size());
    EXPECT_EQ("0x" + Hex8(reinterpret_cast<ULONG_PTR>(pages.At(12288 - 16))) + ":", lines[767].substr(0, 11));
    EXPECT_EQ(64u, lines[767].size());
}

TEST(StackSection, UnalignedStartEndsWithTheLastWholeWord)
{
    StackPages pages(1);
    BYTE* pStart = pages.At(4096 - 10);
    memcpy(pStart, "ABCDEFGHIJ", 10);
    std::string text = Dump(pStart, pages.End());
    EXPECT_EQ(kHeading + "0x" + Hex8(reinterpret_cast<ULONG_PTR>(pStart)) + ": 44434241 48474645 " +
                  std::string(18, ' ') + "ABCDEFGH\r\n\r\n",
              text);
}

TEST(StackSection, NonPrintableBytesShowAsDots)
{
    struct Case {
        BYTE b;
        char ch;
    };
    // The pairs 0x1F/0x20 and 0x7E/0x7F sit on either side of the printable range's two ends.
    const Case kCases[] = {{0x00, '.'}, {0x1F, '.'}, {0x20, ' '}, {0x41, 'A'}, {0x7E, '~'},
                           {0x7F, '.'}, {0x80, '.'}, {0xFF, '.'}};
    StackPages pages(1);
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.b));
        BYTE* pWord = pages.At(4096 - 4);
        memset(pWord, c.b, 4);
        std::string text = Dump(pWord, pages.End());
        // The multiplication repeats the byte in all four places, so 0x7F gives 7f7f7f7f.
        EXPECT_EQ(kHeading + "0x" + Hex8(reinterpret_cast<ULONG_PTR>(pWord)) + ": " + Hex8(c.b * 0x01010101u) +
                      " " + std::string(27, ' ') + std::string(4, c.ch) + "\r\n\r\n",
                  text);
    }
}

TEST(StackSection, FaultMidLineLeavesThePartialLineAndTheMessage)
{
    StackPages pages(3);
    pages.MakeUnreadable(1);
    // Two readable words, then the unreadable page; the limit lies beyond it.
    DWORD* pStart = reinterpret_cast<DWORD*>(pages.At(4096 - 8));
    pStart[0] = 0x41414141;
    pStart[1] = 0x31303030;
    std::string text = Dump(pStart, pages.End());
    // The message follows the second word directly: the character column and the closing empty
    // line are absent after a fault.
    EXPECT_EQ(kHeading + "0x" + Hex8(reinterpret_cast<ULONG_PTR>(pStart)) + ": 41414141 31303030 " + kFaultText,
              text);
}

TEST(StackSection, UnreadableStartGivesOnlyTheMessage)
{
    StackPages pages(2);
    pages.MakeUnreadable(0);
    std::string text = Dump(pages.At(0), pages.End());
    // The address is already out when the first word is read, so it stands before the message.
    EXPECT_EQ(kHeading + "0x" + Hex8(reinterpret_cast<ULONG_PTR>(pages.At(0))) + ": " + kFaultText, text);
}

TEST(StackSection, DumpsTheRunningThreadsStackUpToItsBase)
{
    // Being volatile, the marker is really stored in this frame, and its alignment puts the start
    // on a word boundary.
    alignas(16) volatile char szMarker[9] = "0001AAAA";
    // The thread's StackBase, read as the platform's documentation places it (fs:[4]).
    ULONG_PTR nBase = 0;
    __asm__("movl %%fs:4, %0" : "=r"(nBase));
    const DWORD* pStart = reinterpret_cast<const DWORD*>(const_cast<char*>(szMarker));
    std::string text = CaptureReport([&](HANDLE hFile) { WriteStackSection(hFile, pStart); });
    EXPECT_NE(std::string::npos, text.find("0001AAAA")) << text.substr(0, 400);
    std::vector<std::string> lines = SplitLines(text.substr(kHeading.size()));
    // The stack grows downwards, so the base lies above the marker and the difference is the
    // number of bytes to dump.
    size_t nWords = (nBase - reinterpret_cast<ULONG_PTR>(pStart)) / 4;
    if (nWords > 3072)
        nWords = 3072;
    // Rounds up to whole lines and adds the closing empty one: 10 words give 3 + 1 = 4, the full
    // 3072 give 769.
    EXPECT_EQ((nWords + 3) / 4 + 1, lines.size());
}
