// The guards on x64: a small frame per guarded region whose unwind data names the guard's
// handler, found by the platform's table-based dispatch (x64 keeps no record chain).
#include "SehGuard.h"

namespace seh_detail {
namespace {

struct ExceptGuard {
    FilterFn pfnFilter;
    void* pFilter;
    LONG bInFilter;
};

struct FinallyGuard {
    RegionFn pfnTermination;
    void* pTermination;
    LONG bDone;
};

}  // namespace
}  // namespace seh_detail

// SehExceptFrame and SehFinallyFrame call the body (rcx, with rdx) inside a frame whose
// unwind data names the guard's handler, and keep the guard (r8) at 32 bytes above the
// frame's stack pointer, just past the body's home area; the platform hands the handler
// that stack pointer as the establisher frame. An unwind to SehExceptFrameResume (where
// the stack pointer is the frame's again) returns FALSE; a body that ends returns TRUE.
// The nop keeps the return address off the epilogue, which an unwinder would take for
// the frame already being left.
extern "C" {
BOOL SehExceptFrame(seh_detail::RegionFn pfnBody, void* pBody, seh_detail::ExceptGuard* pGuard);
void SehFinallyFrame(seh_detail::RegionFn pfnBody, void* pBody, seh_detail::FinallyGuard* pGuard);
extern char SehExceptFrameResume[];
}
__asm__(
    ".text\n"
    ".globl SehExceptFrame, SehExceptFrameResume\n"
    ".seh_proc SehExceptFrame\n"
    "SehExceptFrame:\n"
    "    subq  $40, %rsp\n"
    "    .seh_stackalloc 40\n"
    "    .seh_endprologue\n"
    "    .seh_handler SehExceptFrameHandler, @except\n"
    "    movq  %r8, 32(%rsp)\n"
    "    movq  %rcx, %rax\n"
    "    movq  %rdx, %rcx\n"
    "    call  *%rax\n"
    "    movl  $1, %eax\n"
    "    addq  $40, %rsp\n"
    "    ret\n"
    "SehExceptFrameResume:\n"
    "    xorl  %eax, %eax\n"
    "    addq  $40, %rsp\n"
    "    ret\n"
    ".seh_endproc\n"
    ".globl SehFinallyFrame\n"
    ".seh_proc SehFinallyFrame\n"
    "SehFinallyFrame:\n"
    "    subq  $40, %rsp\n"
    "    .seh_stackalloc 40\n"
    "    .seh_endprologue\n"
    "    .seh_handler SehFinallyFrameHandler, @unwind\n"
    "    movq  %r8, 32(%rsp)\n"
    "    movq  %rcx, %rax\n"
    "    movq  %rdx, %rcx\n"
    "    call  *%rax\n"
    "    nop\n"
    "    addq  $40, %rsp\n"
    "    ret\n"
    ".seh_endproc\n");

namespace seh_detail {
namespace {

const DWORD kUnwindFlags = EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;

// GCC raises its C++ exceptions through the platform's dispatcher with codes of its own.
// They are not faults: they pass by the filters, as on x86 (where they never meet the
// record chain), and reach the program's catch or std::terminate. Taking one would cut
// GCC's two-phase unwinding in half.
bool IsGccException(DWORD dwCode)
{
    const DWORD kGccThrow = 0x20474343, kGccUnwind = 0x21474343, kGccForcedUnwind = 0x22474343;
    return dwCode == kGccThrow || dwCode == kGccUnwind || dwCode == kGccForcedUnwind;
}

template <class Guard>
Guard* GuardOfFrame(void* pEstablisherFrame)
{
    return *reinterpret_cast<Guard**>(static_cast<char*>(pEstablisherFrame) + 32);
}

void RunTerminationOnce(FinallyGuard* pGuard)
{
    if (pGuard->bDone)
        return;
    pGuard->bDone = TRUE;
    pGuard->pfnTermination(pGuard->pTermination);
}

}  // namespace
}  // namespace seh_detail

// The handlers named in the frames' unwind data, called by the platform's dispatcher.
extern "C" EXCEPTION_DISPOSITION SehExceptFrameHandler(EXCEPTION_RECORD* pRecord, void* pFrame, CONTEXT* pContext,
                                                       DISPATCHER_CONTEXT* pDispatch)
{
    using namespace seh_detail;
    ExceptGuard* pGuard = GuardOfFrame<ExceptGuard>(pFrame);
    if ((pRecord->ExceptionFlags & kUnwindFlags) || IsGccException(pRecord->ExceptionCode))
        return ExceptionContinueSearch;
    // A fault inside our own filter is not ours to judge: it would call the filter again.
    if (pGuard->bInFilter)
        return ExceptionContinueSearch;

    // pContext is the fault's own context (the dispatcher unwinds a copy of it).
    EXCEPTION_POINTERS pointers = {pRecord, pContext};
    pGuard->bInFilter = TRUE;
    int nVerdict = pGuard->pfnFilter(pGuard->pFilter, &pointers);
    pGuard->bInFilter = FALSE;

    if (nVerdict < 0)
        return ExceptionContinueExecution;
    if (nVerdict == 0)
        return ExceptionContinueSearch;

    // Unwinds the frames inside the guard (their termination blocks run) and continues at
    // the guard frame's resume point; does not return.
    RtlUnwindEx(pFrame, SehExceptFrameResume, pRecord, NULL, pDispatch->ContextRecord, pDispatch->HistoryTable);
    return ExceptionContinueSearch;
}

extern "C" EXCEPTION_DISPOSITION SehFinallyFrameHandler(EXCEPTION_RECORD* pRecord, void* pFrame, CONTEXT*,
                                                        DISPATCHER_CONTEXT*)
{
    using namespace seh_detail;
    if (pRecord->ExceptionFlags & kUnwindFlags)
        RunTerminationOnce(GuardOfFrame<FinallyGuard>(pFrame));
    return ExceptionContinueSearch;
}

namespace seh_detail {

BOOL RunExceptGuard(RegionFn pfnBody, void* pBody, FilterFn pfnFilter, void* pFilter)
{
    ExceptGuard guard = {pfnFilter, pFilter, FALSE};
    return SehExceptFrame(pfnBody, pBody, &guard);
}

void RunFinallyGuard(RegionFn pfnBody, void* pBody, RegionFn pfnTermination, void* pTermination)
{
    FinallyGuard guard = {pfnTermination, pTermination, FALSE};
    SehFinallyFrame(pfnBody, pBody, &guard);
    RunTerminationOnce(&guard);
}

}  // namespace seh_detail
