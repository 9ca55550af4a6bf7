// What the crash tests expect of a report, built from what the dump and this process
// say: the register block, the code bytes, the faulting module, the header lines, the
// line ends, the stack section's first address and the end marker.
#pragma once

#include "ContextRegisters.h"

#include <windows.h>

#include <string>

// "\r\nContext:\r\n" and the register lines (four on x86, eight on x64), as the report
// writes them.
std::string RegisterBlock(const CONTEXT& context);

// The code-byte line of the bytes at dwEip in this process (system modules lie at the
// same address in every process).
std::string CodeBytesInThisProcess(ULONG_PTR dwEip);

// The code-byte line of the bytes at dwAddress of an image loaded at its preferred base,
// read from its file ("" when the address lies in none of its sections, or the image is
// not of the tree's machine).
std::string CodeBytesInImageFile(const std::string& imagePath, ULONG_PTR dwAddress);

// The file name of the module that holds the address in this process, or "Unknown".
std::string ModuleNameInThisProcess(ULONG_PTR dwAddress);

// The two header lines, the empty line and the handler line.
std::string ReportHeader(const std::string& program, const std::string& phrase, DWORD dwCode,
                         const std::string& module, const CONTEXT& context, const std::string& location);

// Every LF has its CR and every CR its LF; the report ends with CR LF.
void ExpectEveryLineEndsWithCrLf(const std::string& report);

// The address that the stack section's first line starts with (0 when there is none).
ULONG_PTR StackSectionStart(const std::string& report);

extern const char kEndMarker[];

// Under Wine 8 a 64-bit process whose stack overflows ends at once with status 0, before
// any handler runs: its overflow cases can't hold there.
const bool kOverflowEndsProcessAtOnce = sizeof(void*) == 8;
// GCC's x64 C++ throws go through the platform's dispatcher with GCC's own code: a
// debugger sees each throw as a first-chance exception.
const bool kThrowsAreRaised = sizeof(void*) == 8;
const DWORD kGccThrowCode = 0x20474343;
// "\r\nBytes at CS:EIP:\r\n" on x86, "\r\nBytes at CS:RIP:\r\n" on x64.
extern const std::string kCodeBytesHeading;

// The context's instruction pointer, to be filled in (Eip, Rip).
inline ULONG_PTR& InstructionPointerField(CONTEXT& context)
{
#ifdef _WIN64
    return context.Rip;
#else
    return context.Eip;
#endif
}
