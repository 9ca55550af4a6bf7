#include "FaultInstructions.h"

namespace {

// Never reached; it only keeps the compiler from calling the recursion endless.
volatile int g_nNoDepth = -1;

// The use after the call keeps the recursion a real one.
__attribute__((noinline)) int Recurse(int nDepth)
{
    volatile char frame[512];
    frame[nDepth % 512] = static_cast<char>(nDepth);
    if (nDepth == g_nNoDepth)
        return 0;
    return Recurse(nDepth + 1) + frame[0];
}

}  // namespace

int OverflowTheStack()
{
    return Recurse(0);
}

#if defined(__x86_64__)
// The argument comes in rcx. The leaf functions need no unwind data (the return address is
// at rsp when they fault); CallThroughPointer moves rsp and describes it.
__asm__(
    ".text\n"
    ".globl WriteThroughPointer, WriteThroughPointerFault\n"
    "WriteThroughPointer:\n"
    "    movq %rcx, %rax\n"
    "WriteThroughPointerFault:\n"
    "    movb $0x5a, (%rax)\n"
    "    ret\n"
    ".globl ReadThroughPointer, ReadThroughPointerFault\n"
    "ReadThroughPointer:\n"
    "    movq %rcx, %rax\n"
    "ReadThroughPointerFault:\n"
    "    movb (%rax), %al\n"
    "    ret\n"
    ".globl CallThroughPointer\n"
    ".seh_proc CallThroughPointer\n"
    "CallThroughPointer:\n"
    "    subq $40, %rsp\n"
    "    .seh_stackalloc 40\n"
    "    .seh_endprologue\n"
    "    movq %rcx, %rax\n"
    "    call *%rax\n"
    "    nop\n"
    "    addq $40, %rsp\n"
    "    ret\n"
    ".seh_endproc\n"
    ".globl DivideOneBy, DivideOneByFault\n"
    "DivideOneBy:\n"
    "    movl $1, %eax\n"
    "    cltd\n"
    "DivideOneByFault:\n"
    "    idivl %ecx\n"
    "    ret\n");
#else
__asm__(
    ".text\n"
    ".globl _WriteThroughPointer, _WriteThroughPointerFault\n"
    "_WriteThroughPointer:\n"
    "    movl 4(%esp), %eax\n"
    "_WriteThroughPointerFault:\n"
    "    movb $0x5a, (%eax)\n"
    "    ret\n"
    ".globl _ReadThroughPointer, _ReadThroughPointerFault\n"
    "_ReadThroughPointer:\n"
    "    movl 4(%esp), %eax\n"
    "_ReadThroughPointerFault:\n"
    "    movb (%eax), %al\n"
    "    ret\n"
    ".globl _CallThroughPointer\n"
    "_CallThroughPointer:\n"
    "    movl 4(%esp), %eax\n"
    "    call *%eax\n"
    "    ret\n"
    ".globl _DivideOneBy, _DivideOneByFault\n"
    "_DivideOneBy:\n"
    "    movl 4(%esp), %ecx\n"
    "    movl $1, %eax\n"
    "    cltd\n"
    "_DivideOneByFault:\n"
    "    idivl %ecx\n"
    "    ret\n");
#endif
