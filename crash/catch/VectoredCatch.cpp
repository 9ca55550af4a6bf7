#include "VectoredCatch.h"

#include "CrashHandlers.h"
#include "CrashReport.h"
#include "ReportOnce.h"
#include "ThreadSlot.h"

namespace {

// What the chain says about an exception, innermost record first.
enum ChainVerdict {
    kChainProgramHandles,    // a frame handler of the program (or the platform's own) will see it
    kChainReachesFilter,     // nothing before the thread's start: the unhandled-exception filter
    kChainPlatformDrops,     // a catch-all of the platform at a callback boundary takes it
    kChainBroken,            // no valid chain: the platform can't dispatch it at all
};

// The end of a thread's chain of frame-handler records.
const DWORD kChainEnd = 0xFFFFFFFF;

struct HandlerRecord {
    HandlerRecord* pNext;
    DWORD dwHandler;
};

struct ImageRange {
    DWORD dwStart;
    DWORD dwEnd;
};

// ntdll, kernel32, kernelbase, user32.
enum PlatformImage { kNtdll, kKernel32, kKernelBase, kUser32, kPlatformImages };
const WCHAR* const kPlatformImageNames[kPlatformImages] = {L"ntdll.dll", L"kernel32.dll", L"kernelbase.dll",
                                                           L"user32.dll"};
ImageRange g_platform[kPlatformImages];

ImageRange ImageRangeOf(HMODULE hModule)
{
    ImageRange range = {0, 0};
    if (hModule == NULL)
        return range;
    const BYTE* pBase = reinterpret_cast<const BYTE*>(hModule);
    const IMAGE_DOS_HEADER* pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(pBase);
    const IMAGE_NT_HEADERS32* pNt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(pBase + pDos->e_lfanew);
    range.dwStart = reinterpret_cast<DWORD>(pBase);
    range.dwEnd = range.dwStart + pNt->OptionalHeader.SizeOfImage;
    return range;
}

BOOL IsIn(PlatformImage image, DWORD dwAddress)
{
    return dwAddress >= g_platform[image].dwStart && dwAddress < g_platform[image].dwEnd;
}

BOOL IsInPlatform(DWORD dwAddress)
{
    for (int i = 0; i < kPlatformImages; ++i) {
        if (IsIn(static_cast<PlatformImage>(i), dwAddress))
            return TRUE;
    }
    return FALSE;
}

// The loader runs a DLL's initialisation inside a catch-all of its own that makes the load
// fail: no crash. It holds the loader lock meanwhile (the PEB's LoaderLock, whose owner
// is a thread id).
BOOL IsInsideLoader()
{
    const BYTE* pPeb;
    DWORD dwThreadId;
    __asm__("movl %%fs:0x30, %0" : "=r"(pPeb));
    __asm__("movl %%fs:0x24, %0" : "=r"(dwThreadId));
    const BYTE* pLoaderLock = *reinterpret_cast<const BYTE* const*>(pPeb + 0xA0);
    if (pLoaderLock == NULL)
        return FALSE;
    return *reinterpret_cast<const DWORD*>(pLoaderLock + 0x0C) == dwThreadId;
}

// A platform record that takes every exception: the thread start's, the outermost of the
// chain (it calls the unhandled-exception filter); ntdll's or user32's around program
// code they call back (Wine's KiUserCallbackDispatcher drops what it catches, its
// DispatchMessage a TIMERPROC's fault). For a fault in the platform's own code, or in a
// DLL's initialisation, they are the platform's own handling, as are the other records
// of the platform (OutputDebugString's, a probe of a pointer).
ChainVerdict ClassifyRecord(const HandlerRecord* pRecord, DWORD dwFaultAddress)
{
    DWORD dwHandler = pRecord->dwHandler;
    BOOL bOutermost = reinterpret_cast<DWORD>(pRecord->pNext) == kChainEnd;
    if (bOutermost && (IsIn(kNtdll, dwHandler) || IsIn(kKernel32, dwHandler)))
        return kChainReachesFilter;
    BOOL bCallbackCatch = IsIn(kNtdll, dwHandler) || IsIn(kUser32, dwHandler);
    if (bCallbackCatch && !IsInPlatform(dwFaultAddress) && !IsInsideLoader())
        return kChainPlatformDrops;
    return kChainProgramHandles;
}

// The process ends here once the report is written; returns when it was not.
void ReportAndEnd(EXCEPTION_POINTERS* pPointers)
{
    EndProcessIfReported(WriteCrashReport(pPointers, CRASH_VECTORED_LOCATION));
}

// A catch-all of the platform that would drop a fault, which our handler takes in its
// place, so that the fault is judged after every vectored handler of the program had its
// say: the dispatcher calls the records only when none of them repaired it.
struct SwappedCatch {
    LONG volatile dwRecord;  // 0: free
    DWORD dwThreadId;
    DWORD dwHandler;         // the platform's
};
const int kSwappedCatches = 64;
SwappedCatch g_swapped[kSwappedCatches];

typedef EXCEPTION_DISPOSITION(__cdecl* FrameHandlerFn)(EXCEPTION_RECORD*, void*, CONTEXT*, void*);
EXCEPTION_DISPOSITION __cdecl OnPlatformCatch(EXCEPTION_RECORD* pRecord, void* pFrame, CONTEXT* pContext,
                                              void* pDispatcher);

SwappedCatch* FindSwapped(DWORD dwRecord)
{
    for (int i = 0; i < kSwappedCatches; ++i) {
        if (static_cast<DWORD>(g_swapped[i].dwRecord) == dwRecord)
            return &g_swapped[i];
    }
    return NULL;
}

// A slot of this thread whose record lies below the stack pointer was popped with its
// callback (after a repair, the platform's handler was never called).
SwappedCatch* FreeSlot(DWORD dwStackPointer)
{
    DWORD dwThreadId = GetCurrentThreadId();
    for (int i = 0; i < kSwappedCatches; ++i) {
        SwappedCatch* pSlot = &g_swapped[i];
        DWORD dwRecord = static_cast<DWORD>(pSlot->dwRecord);
        if (dwRecord != 0 && pSlot->dwThreadId == dwThreadId && dwRecord < dwStackPointer)
            return pSlot;
        if (dwRecord == 0 && InterlockedCompareExchange(&pSlot->dwRecord, -1, 0) == 0)
            return pSlot;
    }
    return NULL;
}

BOOL SwapPlatformCatch(HandlerRecord* pRecord, DWORD dwStackPointer)
{
    DWORD dwRecord = reinterpret_cast<DWORD>(pRecord);
    if (pRecord->dwHandler == reinterpret_cast<DWORD>(OnPlatformCatch))
        return TRUE;
    SwappedCatch* pSlot = FindSwapped(dwRecord);
    if (pSlot == NULL)
        pSlot = FreeSlot(dwStackPointer);
    if (pSlot == NULL)
        return FALSE;
    pSlot->dwThreadId = GetCurrentThreadId();
    pSlot->dwHandler = pRecord->dwHandler;
    InterlockedExchange(&pSlot->dwRecord, static_cast<LONG>(dwRecord));
    pRecord->dwHandler = reinterpret_cast<DWORD>(OnPlatformCatch);
    return TRUE;
}

EXCEPTION_DISPOSITION __cdecl OnPlatformCatch(EXCEPTION_RECORD* pRecord, void* pFrame, CONTEXT* pContext,
                                              void* pDispatcher)
{
    HandlerRecord* pHandlerRecord = static_cast<HandlerRecord*>(pFrame);
    SwappedCatch* pSlot = FindSwapped(reinterpret_cast<DWORD>(pFrame));
    if (pSlot == NULL)
        return ExceptionContinueSearch;
    FrameHandlerFn pfnPlatform = reinterpret_cast<FrameHandlerFn>(pSlot->dwHandler);
    pHandlerRecord->dwHandler = pSlot->dwHandler;
    InterlockedExchange(&pSlot->dwRecord, 0);
    const DWORD kUnwinding = EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;
    if ((pRecord->ExceptionFlags & kUnwinding) == 0 && !IsDebuggerPresent() &&
        ClassifyRecord(pHandlerRecord, reinterpret_cast<DWORD>(pRecord->ExceptionAddress)) == kChainPlatformDrops) {
        EXCEPTION_POINTERS pointers = {pRecord, pContext};
        ReportAndEnd(&pointers);
    }
    return pfnPlatform(pRecord, pFrame, pContext, pDispatcher);
}

// A program's vectored handler that faults on every exception it sees makes each fault
// inside the dispatch of the one before, each deeper on the stack, until the stack
// overflows; the thread then dies without a word. Such a run is reported at its overflow.
const DWORD kRunawayNesting = 16;
DWORD g_dwLastStackSlot = TLS_OUT_OF_INDEXES;
DWORD g_dwNestingSlot = TLS_OUT_OF_INDEXES;
BOOL g_bRunaway;

BOOL IsRunawayOverflow(EXCEPTION_POINTERS* pPointers)
{
    if (g_dwNestingSlot == TLS_OUT_OF_INDEXES || g_dwLastStackSlot == TLS_OUT_OF_INDEXES)
        return FALSE;
    DWORD dwStackPointer = pPointers->ContextRecord->Esp;
    DWORD dwNesting = dwStackPointer < ReadThreadSlot(g_dwLastStackSlot) ? ReadThreadSlot(g_dwNestingSlot) + 1 : 0;
    WriteThreadSlot(g_dwLastStackSlot, dwStackPointer);
    WriteThreadSlot(g_dwNestingSlot, dwNesting);
    return pPointers->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW && dwNesting >= kRunawayNesting;
}

// Only the innermost record decides: the dispatcher calls it first, and whether a
// handler of the program takes the exception is known only when it runs. The record
// is checked as the dispatcher checks it: on this thread's stack and aligned.
ChainVerdict ReadHandlerChain(DWORD dwFaultAddress, HandlerRecord** ppInnermost)
{
    // The thread information block's first words: the chain, the stack's upper and lower end.
    DWORD dwRecord, dwHigh, dwLow;
    __asm__("movl %%fs:0, %0" : "=r"(dwRecord));
    __asm__("movl %%fs:4, %0" : "=r"(dwHigh));
    __asm__("movl %%fs:8, %0" : "=r"(dwLow));
    if (dwRecord == kChainEnd || dwRecord < dwLow || dwRecord + sizeof(HandlerRecord) > dwHigh ||
        (dwRecord & 3) != 0)
        return kChainBroken;
    *ppInnermost = reinterpret_cast<HandlerRecord*>(dwRecord);
    return ClassifyRecord(*ppInnermost, dwFaultAddress);
}

// The exceptions OutputDebugString raises for its text. After a runaway handler, the
// report's traces would meet it again: they are resumed at once, and reach no monitor.
BOOL IsTraceException(const EXCEPTION_RECORD* pRecord)
{
    const DWORD kNarrowTraceCode = 0x40010006;  // DBG_PRINTEXCEPTION_C
    const DWORD kWideTraceCode = 0x4001000A;    // DBG_PRINTEXCEPTION_WIDE_C
    return (pRecord->ExceptionCode == kNarrowTraceCode || pRecord->ExceptionCode == kWideTraceCode) &&
           (pRecord->ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0;
}

LONG WINAPI OnVectoredException(EXCEPTION_POINTERS* pPointers)
{
    // A debugger sees every exception before this handler and an unhandled one after it.
    if (IsDebuggerPresent())
        return EXCEPTION_CONTINUE_SEARCH;
    if (g_bRunaway && IsReportingThread() && IsTraceException(pPointers->ExceptionRecord))
        return EXCEPTION_CONTINUE_EXECUTION;
    if (IsRunawayOverflow(pPointers)) {
        g_bRunaway = TRUE;
        ReportAndEnd(pPointers);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    HandlerRecord* pInnermost = NULL;
    switch (ReadHandlerChain(reinterpret_cast<DWORD>(pPointers->ExceptionRecord->ExceptionAddress), &pInnermost)) {
    case kChainProgramHandles:
    case kChainReachesFilter:
        // Ours is the filter the platform calls (ProgramFilter.h), after the program's own.
        return EXCEPTION_CONTINUE_SEARCH;
    case kChainPlatformDrops:
        if (SwapPlatformCatch(pInnermost, pPointers->ContextRecord->Esp))
            return EXCEPTION_CONTINUE_SEARCH;
        ReportAndEnd(pPointers);
        return EXCEPTION_CONTINUE_SEARCH;
    case kChainBroken:
        // Nothing after the vectored handlers will run: no later point to judge it at.
        ReportAndEnd(pPointers);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void PrepareVectoredCatch()
{
    g_dwLastStackSlot = AllocThreadSlot();
    g_dwNestingSlot = AllocThreadSlot();
    for (int i = 0; i < kPlatformImages; ++i)
        g_platform[i] = ImageRangeOf(GetModuleHandleW(kPlatformImageNames[i]));
}

BOOL AddVectoredCatch()
{
    return AddVectoredExceptionHandler(1, OnVectoredException) != NULL;
}

