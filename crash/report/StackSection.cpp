#include "StackSection.h"

#include "ReportOutput.h"
#include "ReportWords.h"
#include "SehGuard.h"
#include "ThreadBlock.h"

namespace {

const ULONG_PTR kMaxStackBytes = 12288;
// Sixteen bytes a line: four words on x86, two on x64.
const int kWordsPerLine = 16 / sizeof(ULONG_PTR);
const ULONG_PTR kWordBytes = sizeof(ULONG_PTR);

// Printable ASCII stands as itself, everything else (controls, DEL, the upper half of
// the code page) as a dot, so the column keeps its width.
void WriteWordChars(HANDLE hReportFile, ULONG_PTR nWord)
{
    for (ULONG_PTR nByte = 0; nByte < kWordBytes; ++nByte) {
        BYTE b = static_cast<BYTE>(nWord >> (8 * nByte));
        ReportPrintf(hReportFile, "%c", (b >= 0x20 && b <= 0x7E) ? b : '.');
    }
}

void WriteWord(HANDLE hReportFile, LPCSTR pszFormat, ULONG_PTR nWord)
{
    char szWord[kWordTextSize];
    FormatWord(nWord, szWord);
    ReportPrintf(hReportFile, pszFormat, szWord);
}

void DumpWords(HANDLE hReportFile, const ULONG_PTR* pStackTop, ULONG_PTR nStackBase)
{
    // 64-bit sums, so that a start near the top of the 32-bit address space can't wrap.
    ULONGLONG nLimit = static_cast<ULONGLONG>(reinterpret_cast<ULONG_PTR>(pStackTop)) + kMaxStackBytes;
    if (nStackBase < nLimit)
        nLimit = nStackBase;

    const ULONG_PTR* p = pStackTop;
    const ULONG_PTR* pLineStart = p;
    int nWords = 0;
    int nLineWords = 0;
    while (reinterpret_cast<ULONG_PTR>(p) + static_cast<ULONGLONG>(kWordBytes) <= nLimit) {
        if (nWords % kWordsPerLine == 0) {
            pLineStart = p;
            nLineWords = 0;
            WriteWord(hReportFile, "0x%s: ", reinterpret_cast<ULONG_PTR>(p));
        }
        ++nWords;
        if (nWords % kWordsPerLine != 0 && reinterpret_cast<ULONG_PTR>(p) + 2ULL * kWordBytes <= nLimit) {
            WriteWord(hReportFile, "%s ", *p);
            ++nLineWords;
            ++p;
            continue;
        }
        WriteWord(hReportFile, "%s ", *p);
        ++nLineWords;
        // A missing word's digits and its space (wvsprintfA takes no width argument).
        const char kBlanks[] = "                 ";
        for (int nPad = nLineWords; nPad < kWordsPerLine; ++nPad)
            ReportPrintf(hReportFile, "%s", kBlanks + (sizeof(kBlanks) - 1) - (kWordDigits + 1));
        for (int nWord = 0; nWord < nLineWords; ++nWord)
            WriteWordChars(hReportFile, pLineStart[nWord]);
        ReportPrintf(hReportFile, "\r\n");
        ++p;
    }
    ReportPrintf(hReportFile, "\r\n");
}

}  // namespace

void WriteStackRange(HANDLE hReportFile, const ULONG_PTR* pStackTop, ULONG_PTR nStackBase)
{
    ReportPrintf(hReportFile, "\r\n\r\nStack:\r\n");
    // The stack pointer of a fault may point anywhere: every read stays in the guard.
    SehTryExcept([&] { DumpWords(hReportFile, pStackTop, nStackBase); }, SehAcceptAll,
                 [&] { ReportPrintf(hReportFile, "Exception encountered during stack dump.\r\n"); });
}

ULONG_PTR CurrentStackBase()
{
    return ReadThreadBlock(kTebStackBase);
}

void WriteStackSection(HANDLE hReportFile, const ULONG_PTR* pStackTop)
{
    WriteStackRange(hReportFile, pStackTop, CurrentStackBase());
}
