// The vectored handler that reports the faults no frame handler and no unhandled-exception
// filter of ours would see: a filter that a library set after ours, a fault that the
// platform drops at a callback boundary, a thread whose frame-handler chain is smashed.
// It sees every exception first, so it reports only those that nothing of the program
// will take: it reads the thread's chain of frame handlers to decide.
#pragma once

#include <windows.h>

// The handler line of its reports.
#define CRASH_VECTORED_LOCATION "ExceptionAttacher - vectored exception handler"

// What the chain says about an exception, innermost record first.
enum ChainVerdict {
    kChainProgramHandles,    // a frame handler of the program (or the platform's own) will see it
    kChainReachesFilter,     // nothing before the thread's start: the unhandled-exception filter
    kChainPlatformDrops,     // a catch-all of the platform at a callback boundary takes it
    kChainBroken,            // no valid chain: the platform can't dispatch it at all
};

// Learns where the platform's modules lie; called once at install, before AddVectoredCatch.
void PrepareVectoredCatch(LPTOP_LEVEL_EXCEPTION_FILTER pfnOwnFilter);

// Adds the handler, first of all vectored handlers. FALSE when the platform refused it.
BOOL AddVectoredCatch();

// The decision for an exception at dwFaultAddress on the running thread, from its chain.
ChainVerdict ReadHandlerChain(DWORD dwFaultAddress);
