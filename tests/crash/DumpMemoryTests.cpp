// The memory in every dump is true: the code around the fault's instruction is there,
// whichever thread wrote the dump and whichever writer, with the very bytes ErrorLog.txt
// read at the fault; no range overlaps another; and no range stands for memory the
// process could not read (a call to address 0 keeps no bytes at 0).
#include "ContextRegisters.h"
#include "CrashScenario.h"
#include "DumpContents.h"
#include "ReportChecks.h"
#include "TestFiles.h"
#include "WineX64Limits.h"

#include <dbghelp.h>
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

struct MemoryRange {
    ULONG_PTR dwStart = 0;
    DWORD nBytes = 0;
    std::string bytes;
};

// The dump's memory list, each range with its bytes; false when it does not read whole.
bool ReadMemoryList(const std::string& dumpPath, std::vector<MemoryRange>* pRanges)
{
    std::string dump = ReadWholeFile(dumpPath);
    if (dump.size() < sizeof(MINIDUMP_HEADER))
        return false;
    PMINIDUMP_DIRECTORY pDirectory = NULL;
    void* pStream = NULL;
    ULONG nSize = 0;
    if (!MiniDumpReadDumpStream(&dump[0], MemoryListStream, &pDirectory, &pStream, &nSize) || nSize < sizeof(ULONG32))
        return false;
    const MINIDUMP_MEMORY_LIST* pList = static_cast<const MINIDUMP_MEMORY_LIST*>(pStream);
    if (sizeof(ULONG32) + static_cast<ULONGLONG>(pList->NumberOfMemoryRanges) * sizeof(MINIDUMP_MEMORY_DESCRIPTOR) >
        nSize)
        return false;
    for (ULONG32 i = 0; i < pList->NumberOfMemoryRanges; ++i) {
        const MINIDUMP_MEMORY_DESCRIPTOR& descriptor = pList->MemoryRanges[i];
        if (descriptor.Memory.Rva + static_cast<ULONGLONG>(descriptor.Memory.DataSize) > dump.size())
            return false;
        MemoryRange range;
        range.dwStart = static_cast<ULONG_PTR>(descriptor.StartOfMemoryRange);
        range.nBytes = descriptor.Memory.DataSize;
        range.bytes = dump.substr(descriptor.Memory.Rva, descriptor.Memory.DataSize);
        pRanges->push_back(range);
    }
    return true;
}

// The report's line of code bytes at the fault: "c6 00 5a ... " with "?? " for a byte
// the writer could not read.
std::string ReportCodeBytes(const std::string& report)
{
#ifdef _WIN64
    const std::string heading = "\r\nBytes at CS:RIP:\r\n";
#else
    const std::string heading = "\r\nBytes at CS:EIP:\r\n";
#endif
    size_t nAt = report.find(heading);
    if (nAt == std::string::npos)
        return std::string();
    nAt += heading.size();
    return report.substr(nAt, report.find("\r\n", nAt) - nAt);
}

// The same line made from the dump's bytes at the address.
std::string CodeBytesInDump(const std::vector<MemoryRange>& ranges, ULONG_PTR dwAddress)
{
    std::string line;
    for (DWORD i = 0; i < 16; ++i) {
        const char* pszByte = "?? ";
        char szByte[4];
        for (const MemoryRange& range : ranges) {
            if (dwAddress + i >= range.dwStart && dwAddress + i - range.dwStart < range.nBytes) {
                wsprintfA(szByte, "%02x ", static_cast<BYTE>(range.bytes[dwAddress + i - range.dwStart]));
                pszByte = szByte;
            }
        }
        line += pszByte;
    }
    return line;
}

const MemoryRange* RangeHolding(const std::vector<MemoryRange>& ranges, ULONG_PTR dwAddress)
{
    for (const MemoryRange& range : ranges) {
        if (dwAddress >= range.dwStart && dwAddress - range.dwStart < range.nBytes)
            return &range;
    }
    return NULL;
}

// The bytes of the dump's ranges that lie in the image's read-only sections, loaded at its
// preferred base, against the image file's: pnCompared and pnDiffering count them.
void CompareWithImageFile(const std::vector<MemoryRange>& ranges, const std::string& imagePath, size_t* pnCompared,
                          size_t* pnDiffering)
{
    *pnCompared = 0;
    *pnDiffering = 0;
    std::string image = ReadWholeFile(imagePath);
    if (image.size() < sizeof(IMAGE_DOS_HEADER))
        return;
    const IMAGE_DOS_HEADER* pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    if (pDos->e_lfanew <= 0 || pDos->e_lfanew + sizeof(IMAGE_NT_HEADERS) > image.size())
        return;
    const IMAGE_NT_HEADERS* pNt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image.data() + pDos->e_lfanew);
    const IMAGE_SECTION_HEADER* pSections = IMAGE_FIRST_SECTION(pNt);
    const ULONG_PTR dwBase = pNt->OptionalHeader.ImageBase;
    for (const MemoryRange& range : ranges) {
        for (WORD i = 0; i < pNt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& section = pSections[i];
            if ((section.Characteristics & IMAGE_SCN_MEM_WRITE) != 0)
                continue;
            const ULONG_PTR dwStart = std::max<ULONG_PTR>(range.dwStart, dwBase + section.VirtualAddress);
            const ULONG_PTR dwEnd = std::min<ULONG_PTR>(range.dwStart + range.nBytes,
                                                        dwBase + section.VirtualAddress + section.SizeOfRawData);
            for (ULONG_PTR dw = dwStart; dw < dwEnd; ++dw) {
                size_t nAt = section.PointerToRawData + (dw - dwBase - section.VirtualAddress);
                if (nAt >= image.size())
                    break;
                ++*pnCompared;
                *pnDiffering += image[nAt] != range.bytes[dw - range.dwStart];
            }
        }
    }
}

struct MemoryCase {
    const char* pszFault;  // the host's fault
    // The 128 bytes before the instruction can be read, and are in the dump with it.
    bool bCodeBefore;
    const char* pszNotOnX64 = nullptr;  // why the x64 tree can't put its host through it
};

// A plain fault and one on another thread (the platform's writer on the faulting
// thread), an overflow and little stack (the platform's writer on the writer thread),
// a call to 0 and code at the end of what can be read, the heap lock held (the own
// dump, on the faulting thread) and a dump that hangs (the own dump, on the watch thread);
// and the platform's writer keeping every thread's window, which makes up bytes at 0 for
// a call there and gives threads waiting alike one range twice.
const MemoryCase kMemoryCases[] = {
    {"write", true},       {"thread", true},          {"overflow", true, kX64OverflowEndsProcess},
    {"littlestack", true}, {"call", false},           {"pageend", true},
    {"heaplock", true},    {"dumphang", true},        {"callwindows", false},
    {"waitingwindows", true},
};

void PrintTo(const MemoryCase& memoryCase, std::ostream* pOut) { *pOut << memoryCase.pszFault; }

class DumpMemory : public ::testing::TestWithParam<MemoryCase> {};

}  // namespace

TEST_P(DumpMemory, HoldsTheFaultsCodeAndOnlyMemoryTheProcessCouldRead)
{
    const MemoryCase& memoryCase = GetParam();
    if (NotOnThisTree(memoryCase.pszNotOnX64) != nullptr)
        GTEST_SKIP() << NotOnThisTree(memoryCase.pszNotOnX64);
    CrashScenario scenario = MakeCrashScenario(std::string("memory-") + memoryCase.pszFault);
    RunResult run = scenario.Run(memoryCase.pszFault);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    DumpException exception = ReadDumpException(scenario.DumpPath());
    ASSERT_TRUE(exception.bRead) << "no exception stream in " << scenario.DumpPath();
    std::vector<MemoryRange> ranges;
    ASSERT_TRUE(ReadMemoryList(scenario.DumpPath(), &ranges));

    for (size_t i = 0; i < ranges.size(); ++i) {
        // The lowest 64 KB are never mapped: bytes there were made up.
        EXPECT_GE(ranges[i].dwStart, 0x10000u) << "a range at " << std::hex << ranges[i].dwStart;
        for (size_t j = 0; j < i; ++j) {
            EXPECT_FALSE(ranges[i].dwStart < ranges[j].dwStart + ranges[j].nBytes &&
                         ranges[j].dwStart < ranges[i].dwStart + ranges[i].nBytes)
                << std::hex << ranges[i].dwStart << " overlaps " << ranges[j].dwStart;
        }
    }

    // What the dump holds of the host's code and constant data is the image's own: the
    // code at the fault, and on x64 the platform's writer's copies of the unwind data,
    // which the mending joins and reads anew.
    size_t nCompared = 0;
    size_t nDiffering = 0;
    CompareWithImageFile(ranges, scenario.hostPath, &nCompared, &nDiffering);
    EXPECT_EQ(0u, nDiffering) << "of " << nCompared << " bytes of the host's image";
#ifdef _WIN64
    if (!ReadDumpContents(scenario.DumpPath()).bMemoryInfo) {
        EXPECT_GT(nCompared, 4096u) << "the host's unwind data left out of the platform's dump";
    }
#endif

    const ULONG_PTR dwEip = InstructionPointer(&exception.context);
    const std::string reportBytes = ReportCodeBytes(scenario.Report());
    ASSERT_FALSE(reportBytes.empty()) << "no code bytes in the report";
    EXPECT_EQ(reportBytes, CodeBytesInDump(ranges, dwEip)) << "the dump's bytes at " << std::hex << dwEip;
    std::string imageBytes = CodeBytesInImageFile(scenario.hostPath, dwEip);
    if (!imageBytes.empty()) {
        EXPECT_EQ(imageBytes, reportBytes) << "the host's own code at " << std::hex << dwEip;
    }
    const MemoryRange* pCode = RangeHolding(ranges, dwEip);
    if (reportBytes.find("??") == 0) {
        EXPECT_EQ(NULL, pCode) << "bytes kept where nothing could be read";
        return;
    }
    ASSERT_NE(nullptr, pCode);
    if (memoryCase.bCodeBefore) {
        EXPECT_LE(pCode->dwStart, dwEip - 128) << "the code before the fault";
    }
    size_t nReadable = reportBytes.find("??");
    if (nReadable != std::string::npos) {
        EXPECT_EQ(dwEip + nReadable / 3, pCode->dwStart + pCode->nBytes) << "the range runs past what can be read";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, DumpMemory, ::testing::ValuesIn(kMemoryCases),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) {
                             return std::string(info.param.pszFault);
                         });
