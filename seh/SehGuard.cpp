// Exception-registration records on the thread's chain (fs:[0]) and their handlers.
#include "SehGuard.h"

namespace seh_detail {
namespace {

// The first two members are the record the platform walks; the rest is ours.
struct ExceptRegistration {
    ExceptRegistration* pNext;
    void* pfnHandler;
    FilterFn pfnFilter;
    void* pFilter;
    void* resumePoint[5];  // __builtin_setjmp buffer: frame, resume label, stack pointer
    LONG bInFilter;
};

struct FinallyRegistration {
    FinallyRegistration* pNext;
    void* pfnHandler;
    RegionFn pfnTermination;
    void* pTermination;
    LONG bDone;
};

// The head of the chain is the first word of the thread information block, at fs:[0].
void* ChainHead()
{
    void* pHead;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(pHead));
    return pHead;
}

void SetChainHead(void* pHead)
{
    __asm__ volatile("movl %0, %%fs:0" : : "r"(pHead) : "memory");
}

const DWORD kUnwindFlags = EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;

}  // namespace
}  // namespace seh_detail

// RtlUnwind on x86 Windows does not preserve ebx, esi and edi (it continues at TargetIp
// with a context it captured without them), so it is called through this wrapper that
// saves them, as the platform's own runtime does. Continues right after the call.
extern "C" void SehUnwindTo(void* pTargetFrame, EXCEPTION_RECORD* pRecord);
__asm__(
    ".text\n"
    ".globl _SehUnwindTo\n"
    "_SehUnwindTo:\n"
    "    pushl %ebp\n"
    "    movl  %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    pushl %ebp\n"
    "    pushl $0\n"             // ReturnValue
    "    pushl 12(%ebp)\n"       // ExceptionRecord
    "    pushl $1f\n"            // TargetIp
    "    pushl 8(%ebp)\n"        // TargetFrame
    "    call  *__imp__RtlUnwind@16\n"
    "1:\n"
    "    popl  %ebp\n"
    "    popl  %edi\n"
    "    popl  %esi\n"
    "    popl  %ebx\n"
    "    movl  %ebp, %esp\n"
    "    popl  %ebp\n"
    "    ret\n");

namespace seh_detail {
namespace {

EXCEPTION_DISPOSITION __cdecl SehExceptHandler(EXCEPTION_RECORD* pRecord, void* pFrame,
                                                          CONTEXT* pContext, void*)
{
    ExceptRegistration* pRegistration = static_cast<ExceptRegistration*>(pFrame);
    if (pRecord->ExceptionFlags & kUnwindFlags)
        return ExceptionContinueSearch;
    // A fault inside our own filter is not ours to judge: it would call the filter again.
    if (pRegistration->bInFilter)
        return ExceptionContinueSearch;

    EXCEPTION_POINTERS pointers = {pRecord, pContext};
    pRegistration->bInFilter = TRUE;
    int nVerdict = pRegistration->pfnFilter(pRegistration->pFilter, &pointers);
    pRegistration->bInFilter = FALSE;

    if (nVerdict < 0)
        return ExceptionContinueExecution;
    if (nVerdict == 0)
        return ExceptionContinueSearch;

    // Run the inner records' unwind handlers; afterwards ours is the chain's head again.
    SehUnwindTo(pFrame, pRecord);
    ExceptRegistration* pTop = static_cast<ExceptRegistration*>(ChainHead());
    __builtin_longjmp(pTop->resumePoint, 1);
}

void RunTerminationOnce(FinallyRegistration* pRegistration)
{
    if (pRegistration->bDone)
        return;
    pRegistration->bDone = TRUE;
    pRegistration->pfnTermination(pRegistration->pTermination);
}

EXCEPTION_DISPOSITION __cdecl SehFinallyHandler(EXCEPTION_RECORD* pRecord, void* pFrame,
                                                           CONTEXT*, void*)
{
    if (pRecord->ExceptionFlags & kUnwindFlags)
        RunTerminationOnce(static_cast<FinallyRegistration*>(pFrame));
    return ExceptionContinueSearch;
}

}  // namespace

BOOL RunExceptGuard(RegionFn pfnBody, void* pBody, FilterFn pfnFilter, void* pFilter)
{
    ExceptRegistration registration;
    registration.pfnHandler = reinterpret_cast<void*>(&SehExceptHandler);
    registration.pfnFilter = pfnFilter;
    registration.pFilter = pFilter;
    registration.bInFilter = FALSE;
    registration.pNext = static_cast<ExceptRegistration*>(ChainHead());

    if (__builtin_setjmp(registration.resumePoint)) {
        // Back from the handler: the inner records are unwound and ours is the head.
        SetChainHead(*static_cast<ExceptRegistration* volatile*>(&registration.pNext));
        return FALSE;
    }
    SetChainHead(&registration);
    pfnBody(pBody);
    SetChainHead(registration.pNext);
    return TRUE;
}

void RunFinallyGuard(RegionFn pfnBody, void* pBody, RegionFn pfnTermination, void* pTermination)
{
    FinallyRegistration registration;
    registration.pfnHandler = reinterpret_cast<void*>(&SehFinallyHandler);
    registration.pfnTermination = pfnTermination;
    registration.pTermination = pTermination;
    registration.bDone = FALSE;
    registration.pNext = static_cast<FinallyRegistration*>(ChainHead());

    SetChainHead(&registration);
    pfnBody(pBody);
    SetChainHead(registration.pNext);
    RunTerminationOnce(&registration);
}

}  // namespace seh_detail
