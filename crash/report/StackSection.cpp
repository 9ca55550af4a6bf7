#include "StackSection.h"

#include "SehGuard.h"

#include "ReportOutput.h"

namespace {

const ULONG_PTR kMaxStackBytes = 12288;
const int kWordsPerLine = 4;

// Printable ASCII stands as itself, everything else (controls, DEL, the upper half of
// the code page) as a dot, so the column keeps its width.
void WriteWordChars(HANDLE hReportFile, DWORD dwWord)
{
    for (int nByte = 0; nByte < 4; ++nByte) {
        BYTE b = static_cast<BYTE>(dwWord >> (8 * nByte));
        ReportPrintf(hReportFile, "%c", (b >= 0x20 && b <= 0x7E) ? b : '.');
    }
}

void DumpWords(HANDLE hReportFile, const DWORD* pStackTop, ULONG_PTR nStackBase)
{
    // 64-bit sums, so that a start near the top of the address space can't wrap.
    ULONGLONG nLimit = static_cast<ULONGLONG>(reinterpret_cast<ULONG_PTR>(pStackTop)) + kMaxStackBytes;
    if (nStackBase < nLimit)
        nLimit = nStackBase;

    const DWORD* p = pStackTop;
    const DWORD* pLineStart = p;
    int nWords = 0;
    int nLineWords = 0;
    while (reinterpret_cast<ULONG_PTR>(p) + 4ULL <= nLimit) {
        if (nWords % kWordsPerLine == 0) {
            pLineStart = p;
            nLineWords = 0;
            ReportPrintf(hReportFile, "0x%08x: ", p);
        }
        ++nWords;
        if (nWords % kWordsPerLine != 0 && reinterpret_cast<ULONG_PTR>(p) + 8ULL <= nLimit) {
            ReportPrintf(hReportFile, "%08x ", *p);
            ++nLineWords;
            ++p;
            continue;
        }
        ReportPrintf(hReportFile, "%08x ", *p);
        ++nLineWords;
        for (int nPad = nLineWords; nPad < kWordsPerLine; ++nPad)
            ReportPrintf(hReportFile, "         ");
        for (int nWord = 0; nWord < nLineWords; ++nWord)
            WriteWordChars(hReportFile, pLineStart[nWord]);
        ReportPrintf(hReportFile, "\r\n");
        ++p;
    }
    ReportPrintf(hReportFile, "\r\n");
}

}  // namespace

void WriteStackRange(HANDLE hReportFile, const DWORD* pStackTop, ULONG_PTR nStackBase)
{
    ReportPrintf(hReportFile, "\r\n\r\nStack:\r\n");
    // The stack pointer of a fault may point anywhere: every read stays in the guard.
    SehTryExcept([&] { DumpWords(hReportFile, pStackTop, nStackBase); }, SehAcceptAll,
                 [&] { ReportPrintf(hReportFile, "Exception encountered during stack dump.\r\n"); });
}

ULONG_PTR CurrentStackBase()
{
    // (GCC 12 warns about the header's NtCurrentTeb as an out-of-bounds read.)
    ULONG_PTR nStackBase = 0;
    __asm__("movl %%fs:4, %0" : "=r"(nStackBase));
    return nStackBase;
}

void WriteStackSection(HANDLE hReportFile, const DWORD* pStackTop)
{
    WriteStackRange(hReportFile, pStackTop, CurrentStackBase());
}
