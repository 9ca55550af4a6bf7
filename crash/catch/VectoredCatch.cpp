#include "VectoredCatch.h"

#include "CrashHandlers.h"
#include "CrashReport.h"
#include "ReportOnce.h"
#include "SehGuard.h"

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
LPTOP_LEVEL_EXCEPTION_FILTER g_pfnOwnFilter;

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

// The platform offers no read of the filter: it is swapped and set back at once, only
// for a fault that ends the process.
LPTOP_LEVEL_EXCEPTION_FILTER CurrentFilter()
{
    LPTOP_LEVEL_EXCEPTION_FILTER pfnCurrent = SetUnhandledExceptionFilter(g_pfnOwnFilter);
    SetUnhandledExceptionFilter(pfnCurrent);
    return pfnCurrent;
}

// The process ends here once the report is written. The filter the program set still
// runs first, as it would have without us; whatever it answers, or if it faults, the
// report stands and the process ends.
LONG ReportAndChain(EXCEPTION_POINTERS* pPointers, LPTOP_LEVEL_EXCEPTION_FILTER pfnTheirs)
{
    int nVerdict = WriteCrashReport(pPointers, CRASH_VECTORED_LOCATION);
    if (nVerdict == EXCEPTION_EXECUTE_HANDLER && pfnTheirs != NULL)
        SehTryExcept([&] { pfnTheirs(pPointers); }, SehAcceptAll, [] {});
    EndProcessIfReported(nVerdict);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Only the innermost record decides: the dispatcher calls it first, and whether a
// handler of the program takes the exception is known only when it runs. The record
// is checked as the dispatcher checks it: on this thread's stack and aligned.
ChainVerdict ReadHandlerChain(DWORD dwFaultAddress)
{
    // The thread information block's first words: the chain, the stack's upper and lower end.
    DWORD dwRecord, dwHigh, dwLow;
    __asm__("movl %%fs:0, %0" : "=r"(dwRecord));
    __asm__("movl %%fs:4, %0" : "=r"(dwHigh));
    __asm__("movl %%fs:8, %0" : "=r"(dwLow));
    if (dwRecord == kChainEnd || dwRecord < dwLow || dwRecord + sizeof(HandlerRecord) > dwHigh ||
        (dwRecord & 3) != 0)
        return kChainBroken;
    return ClassifyRecord(reinterpret_cast<const HandlerRecord*>(dwRecord), dwFaultAddress);
}

LONG WINAPI OnVectoredException(EXCEPTION_POINTERS* pPointers)
{
    // A debugger sees every exception before this handler and an unhandled one after it.
    if (IsDebuggerPresent())
        return EXCEPTION_CONTINUE_SEARCH;
    switch (ReadHandlerChain(reinterpret_cast<DWORD>(pPointers->ExceptionRecord->ExceptionAddress))) {
    case kChainProgramHandles:
        return EXCEPTION_CONTINUE_SEARCH;
    case kChainReachesFilter: {
        // Ours reports it with its own handler line.
        LPTOP_LEVEL_EXCEPTION_FILTER pfnCurrent = CurrentFilter();
        if (pfnCurrent == g_pfnOwnFilter)
            return EXCEPTION_CONTINUE_SEARCH;
        return ReportAndChain(pPointers, pfnCurrent);
    }
    case kChainPlatformDrops:
    case kChainBroken:
        return ReportAndChain(pPointers, NULL);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void PrepareVectoredCatch(LPTOP_LEVEL_EXCEPTION_FILTER pfnOwnFilter)
{
    g_pfnOwnFilter = pfnOwnFilter;
    for (int i = 0; i < kPlatformImages; ++i)
        g_platform[i] = ImageRangeOf(GetModuleHandleW(kPlatformImageNames[i]));
}

BOOL AddVectoredCatch()
{
    return AddVectoredExceptionHandler(1, OnVectoredException) != NULL;
}

