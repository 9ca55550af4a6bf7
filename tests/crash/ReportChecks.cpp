#include "ReportChecks.h"

#include "CrashScenario.h"
#include "TestFiles.h"


#include <gtest/gtest.h>

#include <stdlib.h>

const char kEndMarker[] = "\r\n===== [end of Crash\\ErrorLog.txt] =====\r\n";
#ifdef _WIN64
const std::string kCodeBytesHeading = "\r\nBytes at CS:RIP:\r\n";
#else
const std::string kCodeBytesHeading = "\r\nBytes at CS:EIP:\r\n";
#endif

#ifdef _WIN64
std::string RegisterBlock(const CONTEXT& c)
{
    char szBlock[1024];
    snprintf(szBlock, sizeof(szBlock),
             "\r\nContext:\r\n"
             "RAX:    0x%016llx  RBX: 0x%016llx  RCX:   0x%016llx\r\n"
             "RDX:    0x%016llx  RSI: 0x%016llx  RDI:   0x%016llx\r\n"
             "R8:     0x%016llx  R9:  0x%016llx  R10:   0x%016llx\r\n"
             "R11:    0x%016llx  R12: 0x%016llx  R13:   0x%016llx\r\n"
             "R14:    0x%016llx  R15: 0x%016llx  SegDs: 0x%04x\r\n"
             "RIP:    0x%016llx  RBP: 0x%016llx  SegCs: 0x%04x\r\n"
             "EFlags: 0x%08lx  RSP: 0x%016llx  SegSs: 0x%04x\r\n"
             "SegEs:  0x%04x  SegFs: 0x%04x  SegGs: 0x%04x\r\n",
             c.Rax, c.Rbx, c.Rcx, c.Rdx, c.Rsi, c.Rdi, c.R8, c.R9, c.R10, c.R11, c.R12, c.R13, c.R14, c.R15,
             c.SegDs & 0xFFFF, c.Rip, c.Rbp, c.SegCs & 0xFFFF, c.EFlags, c.Rsp, c.SegSs & 0xFFFF, c.SegEs & 0xFFFF,
             c.SegFs & 0xFFFF, c.SegGs & 0xFFFF);
    return szBlock;
}
#else
std::string RegisterBlock(const CONTEXT& c)
{
    char szBlock[512];
    wsprintfA(szBlock,
              "\r\nContext:\r\n"
              "EDI:    0x%08x  ESI: 0x%08x  EAX:   0x%08x\r\n"
              "EBX:    0x%08x  ECX: 0x%08x  EDX:   0x%08x\r\n"
              "EIP:    0x%08x  EBP: 0x%08x  SegCs: 0x%08x\r\n"
              "EFlags: 0x%08x  ESP: 0x%08x  SegSs: 0x%08x\r\n",
              c.Edi, c.Esi, c.Eax, c.Ebx, c.Ecx, c.Edx, c.Eip, c.Ebp, c.SegCs & 0xFFFF, c.EFlags, c.Esp,
              c.SegSs & 0xFFFF);
    return szBlock;
}
#endif

std::string CodeBytesInThisProcess(ULONG_PTR dwEip)
{
    std::string line;
    for (DWORD i = 0; i < 16; ++i) {
        BYTE byte = 0;
        SIZE_T nRead = 0;
        char szEntry[8] = "?? ";
        if (ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<LPCVOID>(dwEip + i), &byte, 1, &nRead) &&
            nRead == 1)
            wsprintfA(szEntry, "%02x ", byte);
        line += szEntry;
    }
    return line;
}

std::string CodeBytesInImageFile(const std::string& imagePath, ULONG_PTR dwAddress)
{
    std::string image = testsupport::ReadWholeFile(imagePath);
    if (image.size() < sizeof(IMAGE_DOS_HEADER))
        return "";
    const IMAGE_DOS_HEADER* pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    if (pDos->e_lfanew + sizeof(IMAGE_NT_HEADERS) > image.size())
        return "";
    const IMAGE_NT_HEADERS* pNt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image.data() + pDos->e_lfanew);
    if (pNt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC)
        return "";
    DWORD dwRva = static_cast<DWORD>(dwAddress - pNt->OptionalHeader.ImageBase);
    const IMAGE_SECTION_HEADER* pSection = IMAGE_FIRST_SECTION(pNt);
    for (WORD i = 0; i < pNt->FileHeader.NumberOfSections; ++i, ++pSection) {
        if (dwRva < pSection->VirtualAddress || dwRva + 16 > pSection->VirtualAddress + pSection->SizeOfRawData)
            continue;
        size_t nOffset = pSection->PointerToRawData + (dwRva - pSection->VirtualAddress);
        if (nOffset + 16 > image.size())
            return "";
        std::string line;
        for (size_t j = 0; j < 16; ++j) {
            char szEntry[8];
            wsprintfA(szEntry, "%02x ", static_cast<BYTE>(image[nOffset + j]));
            line += szEntry;
        }
        return line;
    }
    return "";
}

std::string ModuleNameInThisProcess(ULONG_PTR dwAddress)
{
    MEMORY_BASIC_INFORMATION memory;
    char szPath[MAX_PATH] = {};
    if (!VirtualQuery(reinterpret_cast<LPCVOID>(dwAddress), &memory, sizeof(memory)) ||
        !GetModuleFileNameA(static_cast<HMODULE>(memory.AllocationBase), szPath, MAX_PATH - 2))
        return "Unknown";
    std::string path = szPath;
    return path.substr(path.find_last_of('\\') + 1);
}

std::string ReportHeader(const std::string& program, const std::string& phrase, DWORD dwCode,
                         const std::string& module, const CONTEXT& context, const std::string& location)
{
    // The selector as the 16-bit value it is, whatever the dump's context holds above it.
    char szSegCs[8];
    wsprintfA(szSegCs, "%04x", context.SegCs & 0xFFFF);
    return program + " caused " + phrase + " (0x" + Hex8(dwCode) + ") \r\nin module " + module + " at " + szSegCs +
           ":" + HexWord(InstructionPointer(&context)) + ".\r\n\r\n" + "Exception handler called in " + location + ".\r\n";
}

void ExpectEveryLineEndsWithCrLf(const std::string& report)
{
    for (size_t i = 0; i < report.size(); ++i) {
        if (report[i] == '\n') {
            ASSERT_TRUE(i > 0 && report[i - 1] == '\r') << "bare LF at " << i;
        }
        if (report[i] == '\r') {
            ASSERT_TRUE(i + 1 < report.size() && report[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    // Guards the substr below, whose start would wrap around for a report shorter than two
    // characters.
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ("\r\n", report.substr(report.size() - 2));
}

ULONG_PTR StackSectionStart(const std::string& report)
{
    const std::string heading = "\r\n\r\nStack:\r\n0x";
    size_t at = report.find(heading);
    if (at == std::string::npos)
        return 0;
    return static_cast<ULONG_PTR>(strtoull(report.substr(at + heading.size(), 2 * sizeof(ULONG_PTR)).c_str(), NULL, 16));
}
