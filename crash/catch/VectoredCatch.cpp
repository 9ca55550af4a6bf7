#include "VectoredCatch.h"

#include "CrashHandlers.h"
#include "CrashReport.h"
#include "ReportOnce.h"
#include "ThreadSlot.h"

#include "ContextRegisters.h"
#include "ThreadBlock.h"

namespace {

// What the frames say about an exception: on x86 its chain of frame-handler records,
// innermost first; on x64 the frames' unwind data, with the records Wine's own code keeps
// in the same chain (its dispatcher calls them between the frames, by stack address).
enum ChainVerdict {
    kChainProgramHandles,    // a frame handler of the program (or the platform's own) will see it
    kChainReachesFilter,     // nothing before the thread's start: the unhandled-exception filter
    kChainPlatformDrops,     // a catch-all of the platform at a callback boundary takes it
    kChainBroken,            // no valid chain: the platform can't dispatch it at all
};

// The end of a thread's chain of frame-handler records.
const ULONG_PTR kChainEnd = static_cast<ULONG_PTR>(-1);

struct HandlerRecord {
    HandlerRecord* pNext;
    ULONG_PTR dwHandler;
};

struct ImageRange {
    ULONG_PTR dwStart;
    ULONG_PTR dwEnd;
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
    const IMAGE_NT_HEADERS* pNt = reinterpret_cast<const IMAGE_NT_HEADERS*>(pBase + pDos->e_lfanew);
    range.dwStart = reinterpret_cast<ULONG_PTR>(pBase);
    range.dwEnd = range.dwStart + pNt->OptionalHeader.SizeOfImage;
    return range;
}

BOOL IsIn(PlatformImage image, ULONG_PTR dwAddress)
{
    return dwAddress >= g_platform[image].dwStart && dwAddress < g_platform[image].dwEnd;
}

BOOL IsInPlatform(ULONG_PTR dwAddress)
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
    const BYTE* pPeb = CurrentProcessBlockAddress();
    ULONG_PTR nThreadId = ReadThreadBlock(kTebThreadId);
    const BYTE* pLoaderLock = *reinterpret_cast<const BYTE* const*>(pPeb + kPebLoaderLock);
    if (pLoaderLock == NULL)
        return FALSE;
    return *reinterpret_cast<const ULONG_PTR*>(pLoaderLock + kCriticalSectionOwner) == nThreadId;
}

// A platform record that takes every exception: the thread start's, the outermost of the
// chain (it calls the unhandled-exception filter); ntdll's or user32's around program
// code they call back (Wine's KiUserCallbackDispatcher drops what it catches, its
// DispatchMessage a TIMERPROC's fault). For a fault in the platform's own code, or in a
// DLL's initialisation, they are the platform's own handling, as are the other records
// of the platform (OutputDebugString's, a probe of a pointer).
ChainVerdict ClassifyRecord(const HandlerRecord* pRecord, ULONG_PTR dwFaultAddress)
{
    ULONG_PTR dwHandler = pRecord->dwHandler;
    BOOL bOutermost = reinterpret_cast<ULONG_PTR>(pRecord->pNext) == kChainEnd;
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
    EndProcessIfReported(WriteCaughtReport(pPointers, CRASH_VECTORED_LOCATION));
}

// A catch-all of the platform that would drop a fault, which our handler takes in its
// place, so that the fault is judged after every vectored handler of the program had its
// say: the dispatcher calls the records only when none of them repaired it.
struct SwappedCatch {
    LONG_PTR volatile dwRecord;  // 0: free
    DWORD dwThreadId;
    ULONG_PTR dwHandler;         // the platform's
};
const int kSwappedCatches = 64;
SwappedCatch g_swapped[kSwappedCatches];

typedef EXCEPTION_DISPOSITION(__cdecl* FrameHandlerFn)(EXCEPTION_RECORD*, void*, CONTEXT*, void*);
EXCEPTION_DISPOSITION __cdecl OnPlatformCatch(EXCEPTION_RECORD* pRecord, void* pFrame, CONTEXT* pContext,
                                              void* pDispatcher);

SwappedCatch* FindSwapped(ULONG_PTR dwRecord)
{
    for (int i = 0; i < kSwappedCatches; ++i) {
        if (static_cast<ULONG_PTR>(g_swapped[i].dwRecord) == dwRecord)
            return &g_swapped[i];
    }
    return NULL;
}

// A slot of this thread whose record lies below the stack pointer was popped with its
// callback (after a repair, the platform's handler was never called).
SwappedCatch* FreeSlot(ULONG_PTR dwStackPointer)
{
    DWORD dwThreadId = GetCurrentThreadId();
    for (int i = 0; i < kSwappedCatches; ++i) {
        SwappedCatch* pSlot = &g_swapped[i];
        ULONG_PTR dwRecord = static_cast<ULONG_PTR>(pSlot->dwRecord);
        if (dwRecord != 0 && pSlot->dwThreadId == dwThreadId && dwRecord < dwStackPointer)
            return pSlot;
        if (dwRecord == 0 && InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&pSlot->dwRecord),
                                                               reinterpret_cast<void*>(-1), NULL) == NULL)
            return pSlot;
    }
    return NULL;
}

BOOL SwapPlatformCatch(HandlerRecord* pRecord, ULONG_PTR dwStackPointer)
{
    ULONG_PTR dwRecord = reinterpret_cast<ULONG_PTR>(pRecord);
    if (pRecord->dwHandler == reinterpret_cast<ULONG_PTR>(OnPlatformCatch))
        return TRUE;
    SwappedCatch* pSlot = FindSwapped(dwRecord);
    if (pSlot == NULL)
        pSlot = FreeSlot(dwStackPointer);
    if (pSlot == NULL)
        return FALSE;
    pSlot->dwThreadId = GetCurrentThreadId();
    pSlot->dwHandler = pRecord->dwHandler;
    InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&pSlot->dwRecord), reinterpret_cast<void*>(dwRecord));
    pRecord->dwHandler = reinterpret_cast<ULONG_PTR>(OnPlatformCatch);
    return TRUE;
}

EXCEPTION_DISPOSITION __cdecl OnPlatformCatch(EXCEPTION_RECORD* pRecord, void* pFrame, CONTEXT* pContext,
                                              void* pDispatcher)
{
    HandlerRecord* pHandlerRecord = static_cast<HandlerRecord*>(pFrame);
    SwappedCatch* pSlot = FindSwapped(reinterpret_cast<ULONG_PTR>(pFrame));
    if (pSlot == NULL)
        return ExceptionContinueSearch;
    FrameHandlerFn pfnPlatform = reinterpret_cast<FrameHandlerFn>(pSlot->dwHandler);
    pHandlerRecord->dwHandler = pSlot->dwHandler;
    InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&pSlot->dwRecord), NULL);
    const DWORD kUnwinding = EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;
    if ((pRecord->ExceptionFlags & kUnwinding) == 0 && !IsDebuggerPresent() &&
        ClassifyRecord(pHandlerRecord, reinterpret_cast<ULONG_PTR>(pRecord->ExceptionAddress)) == kChainPlatformDrops) {
        EXCEPTION_POINTERS pointers = {pRecord, pContext};
        ReportAndEnd(&pointers);
    }
    return pfnPlatform(pRecord, pFrame, pContext, pDispatcher);
}

// A program's vectored handler that faults on every exception it sees makes each fault
// inside the dispatch of the one before, each deeper on the stack, until the stack
// overflows; the thread then dies without a word. Such a run is reported at its overflow.
const ULONG_PTR kRunawayNesting = 16;
DWORD g_dwLastStackSlot = TLS_OUT_OF_INDEXES;
DWORD g_dwNestingSlot = TLS_OUT_OF_INDEXES;
BOOL g_bRunaway;

BOOL IsRunawayOverflow(EXCEPTION_POINTERS* pPointers)
{
    if (g_dwNestingSlot == TLS_OUT_OF_INDEXES || g_dwLastStackSlot == TLS_OUT_OF_INDEXES)
        return FALSE;
    ULONG_PTR dwStackPointer = StackPointer(pPointers->ContextRecord);
    ULONG_PTR dwNesting = dwStackPointer < ReadThreadSlot(g_dwLastStackSlot) ? ReadThreadSlot(g_dwNestingSlot) + 1 : 0;
    WriteThreadSlot(g_dwLastStackSlot, dwStackPointer);
    WriteThreadSlot(g_dwNestingSlot, dwNesting);
    return pPointers->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW && dwNesting >= kRunawayNesting;
}

// The innermost record of the chain, checked as the dispatcher checks it: on this
// thread's stack and aligned; NULL when there is none.
HandlerRecord* InnermostRecord()
{
    ULONG_PTR dwRecord = ReadThreadBlock(kTebExceptionList);
    ULONG_PTR dwHigh = ReadThreadBlock(kTebStackBase);
    ULONG_PTR dwLow = ReadThreadBlock(kTebStackLimit);
    if (dwRecord == kChainEnd || dwRecord < dwLow || dwRecord + sizeof(HandlerRecord) > dwHigh ||
        (dwRecord & (sizeof(ULONG_PTR) - 1)) != 0)
        return NULL;
    return reinterpret_cast<HandlerRecord*>(dwRecord);
}

#ifdef _WIN64
// The frames' unwind data, walked from the fault as the dispatcher walks it. The first
// frame with a handler of the program decides that the program will see the exception
// (whether it takes it is known only when the handler runs); a record of Wine's code
// below a frame without a handler is judged as on x86; a walk that leaves the stack, or
// finds no code where a frame returns to, is one the dispatcher can't make either.
const int kMaxWalkedFrames = 1024;

ChainVerdict ReadHandlerChain(const EXCEPTION_POINTERS* pPointers, HandlerRecord** ppInnermost)
{
    ULONG_PTR dwHigh = ReadThreadBlock(kTebStackBase);
    ULONG_PTR dwLow = ReadThreadBlock(kTebStackLimit);
    ULONG_PTR dwFault = reinterpret_cast<ULONG_PTR>(pPointers->ExceptionRecord->ExceptionAddress);
    HandlerRecord* pRecord = InnermostRecord();
    CONTEXT context = *pPointers->ContextRecord;
    for (int nFrame = 0; nFrame < kMaxWalkedFrames; ++nFrame) {
        if (context.Rsp < dwLow || context.Rsp >= dwHigh || (context.Rsp & 7) != 0)
            return kChainBroken;
        ULONG64 nImageBase = 0;
        PRUNTIME_FUNCTION pFunction = RtlLookupFunctionEntry(context.Rip, &nImageBase, NULL);
        void* pHandlerData = NULL;
        ULONG64 nEstablisher = 0;
        PEXCEPTION_ROUTINE pfnHandler = NULL;
        if (pFunction == NULL) {
            // A leaf: its return address is where the stack pointer points. The fault's own
            // address may be no code (a call through a null pointer); a frame's return
            // address must be.
            MEMORY_BASIC_INFORMATION memory;
            if (nFrame > 0 && (VirtualQuery(reinterpret_cast<void*>(context.Rip), &memory, sizeof(memory)) == 0 ||
                               memory.State != MEM_COMMIT || (memory.Protect & 0xF0) == 0))
                return kChainBroken;
            context.Rip = *reinterpret_cast<const ULONG64*>(context.Rsp);
            context.Rsp += 8;
        } else {
            pfnHandler = RtlVirtualUnwind(UNW_FLAG_EHANDLER, nImageBase, context.Rip, pFunction, &context,
                                          &pHandlerData, &nEstablisher, NULL);
        }
        if (pfnHandler != NULL) {
            ULONG_PTR dwHandler = reinterpret_cast<ULONG_PTR>(pfnHandler);
            if (!IsInPlatform(dwHandler))
                return kChainProgramHandles;
            // The thread's start in ntdll or kernel32 takes every exception to the filter.
            if (context.Rip == 0 || context.Rsp >= dwHigh)
                return kChainReachesFilter;
            // A handler of the platform's own code, or one around a callback into the program.
            if (!IsInPlatform(dwFault) && !IsInsideLoader() && IsIn(kUser32, dwHandler))
                return kChainPlatformDrops;
            return kChainProgramHandles;
        }
        if (pRecord != NULL && reinterpret_cast<ULONG_PTR>(pRecord) < context.Rsp) {
            *ppInnermost = pRecord;
            return ClassifyRecord(pRecord, dwFault);
        }
        if (context.Rip == 0 || context.Rsp >= dwHigh)
            return kChainReachesFilter;
    }
    return kChainBroken;
}
#else
// Only the innermost record decides: the dispatcher calls it first, and whether a
// handler of the program takes the exception is known only when it runs.
ChainVerdict ReadHandlerChain(const EXCEPTION_POINTERS* pPointers, HandlerRecord** ppInnermost)
{
    *ppInnermost = InnermostRecord();
    if (*ppInnermost == NULL)
        return kChainBroken;
    return ClassifyRecord(*ppInnermost, reinterpret_cast<ULONG_PTR>(pPointers->ExceptionRecord->ExceptionAddress));
}
#endif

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
    switch (ReadHandlerChain(pPointers, &pInnermost)) {
    case kChainProgramHandles:
    case kChainReachesFilter:
        // Ours is the filter the platform calls (ProgramFilter.h), after the program's own.
        return EXCEPTION_CONTINUE_SEARCH;
    case kChainPlatformDrops:
        if (pInnermost != NULL && SwapPlatformCatch(pInnermost, StackPointer(pPointers->ContextRecord)))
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

