// An x64 program that faults four frames below main (five with an inlined call), each frame with a prolog of its
// own kind (registers pushed, xmm registers saved, a frame pointer, a large stack
// allocation), and writes a minidump from its unhandled-exception filter: the dump that
// Breakpad's processor walks with the program's symbol file. Beside it, DUMP_PATH.frames
// holds the same walk by the platform's own unwinder, one line per frame from the fault
// outward while it is in this program: rip rsp rbx rbp rsi rdi r12 r13 r14 r15, in
// hexadecimal.
//   UnwindCrash64.exe DUMP_PATH [epilog|prolog|leaf|call-at-end|null-call|second-fault]
// The second argument picks a stop that unwind data alone does not describe: a single
// step inside an epilog or at a prolog's start, a fault in a leaf function without unwind
// data (called from a function's last instruction with call-at-end), a call to address 0.
// A second thread waits in ParkThread meanwhile, for a walk of every thread; with
// second-fault it faults first and waits in the filter, below the system's dispatch.
#include <windows.h>
#include <dbghelp.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static const char* g_dumpPath;
static volatile int g_depth = 3;
static volatile double g_scale = 1.5;
static volatile char* volatile g_target;

__attribute__((noipa)) static int Mix(int value)
{
    return value * g_depth + 1;
}

__attribute__((noipa)) static double Scale(double value)
{
    return value * g_scale;
}

static void WritePlatformWalk(const CONTEXT* fault)
{
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s.frames", g_dumpPath);
    FILE* out = fopen(path, "w");
    if (!out)
        return;
    CONTEXT context = *fault;
    HMODULE self = GetModuleHandleA(NULL);
    for (int frame = 0; frame < 32; ++frame) {
        DWORD64 base = 0;
        // A caller's function is that of its call: one that ends with the call returns past its end.
        RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip - (frame > 0), &base, NULL);
        // The faulting frame counts wherever it is: a call to address 0 stops in no module.
        if (frame > 0 && base != (DWORD64)self)
            break;
        fprintf(out, "%llx %llx %llx %llx %llx %llx %llx %llx %llx %llx\n", context.Rip, context.Rsp,
                context.Rbx, context.Rbp, context.Rsi, context.Rdi, context.R12, context.R13, context.R14,
                context.R15);
        if (!function) {
            // A leaf function returns through the stack pointer, as the platform's unwinding takes it.
            context.Rip = *(DWORD64*)context.Rsp;
            context.Rsp += 8;
            continue;
        }
        void* handlerData;
        DWORD64 establisher;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, function, &context, &handlerData, &establisher,
                         NULL);
    }
    fclose(out);
}

static DWORD g_mainThread;
static HANDLE g_parked;

static LONG WINAPI WriteDump(EXCEPTION_POINTERS* pointers)
{
    if (GetCurrentThreadId() != g_mainThread) {
        // The second thread's fault: it waits here while the main thread faults and writes the dump.
        SetEvent(g_parked);
        WaitForSingleObject(GetCurrentThread(), INFINITE);
    }
    WritePlatformWalk(pointers->ContextRecord);
    HANDLE file = CreateFileA(g_dumpPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        MINIDUMP_EXCEPTION_INFORMATION exception = {GetCurrentThreadId(), pointers, FALSE};
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &exception, NULL, NULL);
        CloseHandle(file);
    }
    ExitProcess(3);
}

// The fault itself, inlined into its caller: a frame of the symbol file's INLINE records.
__attribute__((always_inline)) static inline void StoreOne(volatile char* target)
{
    *target = 1;
}

// No frame of its own beyond the return address.
__attribute__((noipa)) static void WriteToNull()
{
    StoreOne(g_target);
}

// A buffer larger than a small allocation's reach.
__attribute__((noipa)) static int FillLargeBuffer()
{
    volatile char buffer[2048];
    for (int i = 0; i < g_depth; ++i)
        buffer[i * 512] = (char)i;
    WriteToNull();
    return buffer[512];
}

// A variable-size allocation, which needs a frame pointer.
__attribute__((noipa)) static int UseFramePointer(int count)
{
    volatile char* scratch = (volatile char*)alloca(count * 16);
    scratch[0] = (char)count;
    return FillLargeBuffer() + scratch[0];
}

// Integers and doubles live across the call: callee-saved registers pushed and xmm
// registers saved in the prolog.
__attribute__((noipa)) static double KeepRegisters(int nStart)
{
    int a = Mix(nStart), b = Mix(a), c = Mix(b), d = Mix(c), e = Mix(d);
    double x = Scale(nStart), y = Scale(x), z = Scale(y);
    int r = UseFramePointer(g_depth);
    return a * b + c * d + e + r + x * y + z;
}

// Pushes two registers and allocates, then sets the trap flag: the single step stops
// after the epilog's first instruction, with the stack freed and the pushes still there.
extern "C" void StepIntoEpilog(void);
asm(".text\n"
    ".globl StepIntoEpilog\n"
    ".def StepIntoEpilog; .scl 2; .type 32; .endef\n"
    ".seh_proc StepIntoEpilog\n"
    "StepIntoEpilog:\n"
    "  push %rbx\n"
    "  .seh_pushreg %rbx\n"
    "  push %rsi\n"
    "  .seh_pushreg %rsi\n"
    "  sub $40, %rsp\n"
    "  .seh_stackalloc 40\n"
    "  .seh_endprologue\n"
    "  movabs $0x5ba5eba11, %rbx\n"
    "  mov $0x51, %rsi\n"
    "  pushfq\n"
    "  orq $0x100, (%rsp)\n"
    "  popfq\n"
    "  add $40, %rsp\n"
    "  pop %rsi\n"
    "  pop %rbx\n"
    "  ret\n"
    ".seh_endproc\n");

// Sets the trap flag and calls: the single step stops at the callee's first instruction,
// before its prolog has done anything.
extern "C" void StepIntoProlog(void);
asm(".text\n"
    ".globl StepIntoProlog\n"
    ".def StepIntoProlog; .scl 2; .type 32; .endef\n"
    ".seh_proc StepIntoProlog\n"
    "StepIntoProlog:\n"
    "  sub $40, %rsp\n"
    "  .seh_stackalloc 40\n"
    "  .seh_endprologue\n"
    "  pushfq\n"
    "  orq $0x100, (%rsp)\n"
    "  popfq\n"
    "  call PrologTarget\n"
    "  add $40, %rsp\n"
    "  ret\n"
    ".seh_endproc\n"
    ".seh_proc PrologTarget\n"
    "PrologTarget:\n"
    "  push %rbx\n"
    "  .seh_pushreg %rbx\n"
    "  sub $32, %rsp\n"
    "  .seh_stackalloc 32\n"
    "  .seh_endprologue\n"
    "  add $32, %rsp\n"
    "  pop %rbx\n"
    "  ret\n"
    ".seh_endproc\n");

// Its call is its last instruction, so its return address is the first of the function
// after it (a call of a function that never returns can end a function so).
extern "C" void CallAtTheEnd(void);
asm(".text\n"
    ".globl CallAtTheEnd\n"
    ".def CallAtTheEnd; .scl 2; .type 32; .endef\n"
    ".seh_proc CallAtTheEnd\n"
    "CallAtTheEnd:\n"
    "  push %rbx\n"
    "  .seh_pushreg %rbx\n"
    "  sub $32, %rsp\n"
    "  .seh_stackalloc 32\n"
    "  .seh_endprologue\n"
    "  movabs $0xca11ed, %rbx\n"
    "  xor %ecx, %ecx\n"
    "  call WriteThroughLeaf\n"
    ".seh_endproc\n"
    ".seh_proc AfterTheEnd\n"
    "AfterTheEnd:\n"
    "  push %rsi\n"
    "  .seh_pushreg %rsi\n"
    "  .seh_endprologue\n"
    "  pop %rsi\n"
    "  ret\n"
    ".seh_endproc\n");

// No unwind data at all: the linker gives it no entry in the exception directory.
extern "C" void WriteThroughLeaf(volatile char* target);
asm(".text\n"
    ".globl WriteThroughLeaf\n"
    ".def WriteThroughLeaf; .scl 2; .type 32; .endef\n"
    "WriteThroughLeaf:\n"
    "  movb $1, (%rcx)\n"
    "  ret\n");

// Callee-saved values live across the stop, which the walk must give back.
__attribute__((noipa)) static int StopAway(const char* kind)
{
    int a = Mix(1), b = Mix(a), c = Mix(b), d = Mix(c);
    if (strcmp(kind, "epilog") == 0)
        StepIntoEpilog();
    else if (strcmp(kind, "prolog") == 0)
        StepIntoProlog();
    else if (strcmp(kind, "leaf") == 0)
        WriteThroughLeaf(g_target);
    else if (strcmp(kind, "call-at-end") == 0)
        CallAtTheEnd();
    else if (strcmp(kind, "null-call") == 0)
        ((void (*)())(uintptr_t)g_target)();
    else if (strcmp(kind, "second-fault") == 0)
        return (int)KeepRegisters(1);
    else
        return 2;
    return a + b + c + d;
}

__attribute__((noipa)) static void FaultBesideMain()
{
    *g_target = 2;
}

__attribute__((noipa)) static DWORD WINAPI ParkThread(void* faults)
{
    if (faults)
        FaultBesideMain();
    SetEvent(g_parked);
    Sleep(INFINITE);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    g_dumpPath = argv[1];
    SetUnhandledExceptionFilter(WriteDump);
    g_target = 0;
    // Running before the fault, so that the dump holds it waiting.
    g_mainThread = GetCurrentThreadId();
    g_parked = CreateEventA(NULL, TRUE, FALSE, NULL);
    bool secondFault = argc == 3 && strcmp(argv[2], "second-fault") == 0;
    CreateThread(NULL, 0, ParkThread, secondFault ? &g_parked : NULL, 0, NULL);
    WaitForSingleObject(g_parked, INFINITE);
    if (argc == 3) {
        // Stored after the call, so that main keeps its frame (no tail call).
        g_depth = StopAway(argv[2]);
        return g_depth;
    }
    return (int)KeepRegisters(argc);
}
