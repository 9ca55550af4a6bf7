#include "StackSection.h"

#include "ReportCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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

std::string Dump(const void* pStart, ULONG_PTR nBase)
{
    return CaptureReport(
        [&](HANDLE hFile) { WriteStackRange(hFile, static_cast<const ULONG_PTR*>(pStart), nBase); });
}

// The machine's word: four bytes and eight digits on x86, eight and sixteen on x64; a
// line holds sixteen bytes of words, then their characters.
const int kWordBytes = sizeof(ULONG_PTR);
const int kDigits = 2 * kWordBytes;
const int kWordsPerLine = 16 / kWordBytes;
const size_t kAddressWidth = 2 + kDigits + 2;  // "0x...: "
const size_t kCharColumn = kAddressWidth + kWordsPerLine * (kDigits + 1);

std::string HexWord(ULONG_PTR n)
{
    char sz[24];
    snprintf(sz, sizeof(sz), "%0*llx", kDigits, static_cast<unsigned long long>(n));
    return sz;
}

std::string AddressOf(const void* p)
{
    return "0x" + HexWord(reinterpret_cast<ULONG_PTR>(p)) + ": ";
}

// The words at p as the section shows them, each with its space.
std::string WordsAt(const void* p, int nWords)
{
    std::string text;
    for (int i = 0; i < nWords; ++i) {
        ULONG_PTR nWord = 0;
        memcpy(&nWord, static_cast<const BYTE*>(p) + i * kWordBytes, kWordBytes);
        text += HexWord(nWord) + " ";
    }
    return text;
}

// The blanks that stand for the words a line lacks.
std::string MissingWords(int nWords)
{
    return std::string(nWords * (kDigits + 1), ' ');
}

}  // namespace

TEST(StackSection, ShowsWordsInHexAndTheirBytesAsCharacters)
{
    StackPages pages(1);
    BYTE* pStart = pages.At(4096 - 16 - kWordBytes);
    memset(pStart, 0, 16 + kWordBytes);
    memcpy(pStart, "0001AAAA", 8);
    std::string text = Dump(pStart, pages.End());
    EXPECT_EQ(kHeading + AddressOf(pStart) + WordsAt(pStart, kWordsPerLine) + "0001AAAA........\r\n" +
                  AddressOf(pStart + 16) + WordsAt(pStart + 16, 1) + MissingWords(kWordsPerLine - 1) +
                  std::string(kWordBytes, '.') + "\r\n" + "\r\n",
              text);
}

TEST(StackSection, PartialLastLinePadsMissingWords)
{
    StackPages pages(2);
    for (int nWords = kWordsPerLine; nWords < 3 * kWordsPerLine; ++nWords) {
        SCOPED_TRACE(nWords);
        std::string text = Dump(pages.At(8192 - kWordBytes * nWords), pages.End());
        ASSERT_EQ(0u, text.find(kHeading));
        std::vector<std::string> lines = SplitLines(text.substr(kHeading.size()));
        int nFull = nWords / kWordsPerLine;
        int nRest = nWords % kWordsPerLine;
        ASSERT_EQ(static_cast<size_t>(nFull + (nRest ? 1 : 0) + 1), lines.size());
        EXPECT_EQ("", lines.back());
        for (int i = 0; i < nFull; ++i) {
            EXPECT_EQ(kCharColumn + 16u, lines[i].size()) << lines[i];
            EXPECT_EQ(std::string::npos, lines[i].find("  ")) << lines[i];
        }
        if (nRest) {
            const std::string& last = lines[nFull];
            // The character column starts at the same place, whatever the word count.
            EXPECT_EQ(kCharColumn + kWordBytes * nRest, last.size()) << last;
            size_t nWordsEnd = kAddressWidth + (kDigits + 1) * nRest;
            EXPECT_EQ(MissingWords(kWordsPerLine - nRest), last.substr(nWordsEnd, (kDigits + 1) * (kWordsPerLine - nRest)));
            EXPECT_NE(' ', last[nWordsEnd - 2]);
        }
    }
}

TEST(StackSection, StartAtOrAboveTheLimitGivesOnlyTheFrame)
{
    StackPages pages(1);
    for (int nBack : {0, 1, kWordBytes - 1, -4}) {
        SCOPED_TRACE(nBack);
        EXPECT_EQ(kHeading + "\r\n", Dump(reinterpret_cast<const void*>(pages.End() - nBack), pages.End()));
    }
}

TEST(StackSection, DeepStackIsCutAfter12288Bytes)
{
    StackPages pages(5);
    std::string text = Dump(pages.At(0), pages.End());
    std::vector<std::string> lines = SplitLines(text.substr(kHeading.size()));
    ASSERT_EQ(768u + 1u, lines.size());
    EXPECT_EQ(AddressOf(pages.At(12288 - 16)), lines[767].substr(0, kAddressWidth));
    EXPECT_EQ(kCharColumn + 16u, lines[767].size());
}

TEST(StackSection, UnalignedStartEndsWithTheLastWholeWord)
{
    StackPages pages(1);
    BYTE* pStart = pages.At(4096 - 10);
    memcpy(pStart, "ABCDEFGHIJ", 10);
    std::string text = Dump(pStart, pages.End());
    int nWhole = 8 / kWordBytes;
    EXPECT_EQ(kHeading + AddressOf(pStart) + WordsAt(pStart, nWhole) + MissingWords(kWordsPerLine - nWhole) +
                  "ABCDEFGH\r\n\r\n",
              text);
}

TEST(StackSection, NonPrintableBytesShowAsDots)
{
    struct Case {
        BYTE b;
        char ch;
    };
    const Case kCases[] = {{0x00, '.'}, {0x1F, '.'}, {0x20, ' '}, {0x41, 'A'}, {0x7E, '~'},
                           {0x7F, '.'}, {0x80, '.'}, {0xFF, '.'}};
    StackPages pages(1);
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.b));
        BYTE* pWord = pages.At(4096 - kWordBytes);
        memset(pWord, c.b, kWordBytes);
        std::string digits(kDigits, "0123456789abcdef"[c.b >> 4]);
        for (int i = 1; i < kDigits; i += 2)
            digits[i] = "0123456789abcdef"[c.b & 0xF];
        std::string text = Dump(pWord, pages.End());
        EXPECT_EQ(kHeading + AddressOf(pWord) + digits + " " + MissingWords(kWordsPerLine - 1) +
                      std::string(kWordBytes, c.ch) + "\r\n\r\n",
                  text);
    }
}

TEST(StackSection, FaultMidLineLeavesThePartialLineAndTheMessage)
{
    StackPages pages(3);
    pages.MakeUnreadable(1);
    // Half a line of readable words, then the unreadable page; the limit lies beyond it.
    BYTE* pStart = pages.At(4096 - 8);
    memcpy(pStart, "AAAA0001", 8);
    std::string text = Dump(pStart, pages.End());
    EXPECT_EQ(kHeading + AddressOf(pStart) + WordsAt(pStart, kWordsPerLine / 2) + kFaultText, text);
}

TEST(StackSection, UnreadableStartGivesOnlyTheMessage)
{
    StackPages pages(2);
    pages.MakeUnreadable(0);
    std::string text = Dump(pages.At(0), pages.End());
    EXPECT_EQ(kHeading + AddressOf(pages.At(0)) + kFaultText, text);
}

TEST(StackSection, DumpsTheRunningThreadsStackUpToItsBase)
{
    alignas(16) volatile char szMarker[9] = "0001AAAA";
    // The thread's StackBase, read as the platform's documentation places it (fs:[4] on
    // x86, gs:[8] on x64).
    ULONG_PTR nBase = 0;
#ifdef _WIN64
    __asm__("movq %%gs:8, %0" : "=r"(nBase));
#else
    __asm__("movl %%fs:4, %0" : "=r"(nBase));
#endif
    const ULONG_PTR* pStart = reinterpret_cast<const ULONG_PTR*>(const_cast<char*>(szMarker));
    std::string text = CaptureReport([&](HANDLE hFile) { WriteStackSection(hFile, pStart); });
    EXPECT_NE(std::string::npos, text.find("0001AAAA")) << text.substr(0, 400);
    std::vector<std::string> lines = SplitLines(text.substr(kHeading.size()));
    size_t nWords = (nBase - reinterpret_cast<ULONG_PTR>(pStart)) / kWordBytes;
    if (nWords > 12288 / kWordBytes)
        nWords = 12288 / kWordBytes;
    EXPECT_EQ((nWords + kWordsPerLine - 1) / kWordsPerLine + 1, lines.size());
}
