// Faulting instructions with a label at the exact instruction, so that a test knows the
// Eip that a filter or a report must name. Each moves its pointer or divisor from the
// stack into eax (the divisor into ecx) first, which lets a filter that resumes
// execution repair the fault by changing Eax or Ecx. On x64 the argument comes in rcx,
// the pointer goes into rax and the divisor stays in ecx (Rax and Rcx then).
#pragma once

extern "C" {
void WriteThroughPointer(void* p);
void ReadThroughPointer(const void* p);
void CallThroughPointer(void* p);
int DivideOneBy(int divisor);
extern char WriteThroughPointerFault[], ReadThroughPointerFault[], DivideOneByFault[];
}

// Recurses through frames of 512 bytes until the stack overflows; never returns.
int OverflowTheStack();
