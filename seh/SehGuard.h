// Structured-exception guards for GCC on Windows, x86 and x64.
//
// GCC has no __try/__except/__finally. These guards give a region a handler as the keywords
// do: on x86 a record on the thread's chain (fs:[0]), on x64 a frame whose unwind data names it:
//
//   SehTryExcept(body, filter, handler)
//     The filter runs during the platform's search for a handler, before anything is
//     unwound, with the fault's EXCEPTION_POINTERS. EXCEPTION_EXECUTE_HANDLER unwinds
//     the inner guards (their termination blocks run), abandons the body and runs the
//     handler in the caller's frame; EXCEPTION_CONTINUE_SEARCH passes the fault outward;
//     EXCEPTION_CONTINUE_EXECUTION resumes at the faulting context.
//
//   SehTryFinally(body, termination)
//     The termination block runs exactly once when the body is left: normally, or when
//     an outer handler unwinds through it.
//
// body, handler and termination are callables without arguments (usually [&] lambdas);
// the filter takes EXCEPTION_POINTERS* and returns a verdict. A fault inside a filter
// goes on to the outer guards. Abandoned frames run no C++ destructors, as with the
// compiler's structured exceptions: code inside a body must not rely on them.
#pragma once

#include <windows.h>

namespace seh_detail {
typedef void (*RegionFn)(void* pContext);
typedef int (*FilterFn)(void* pContext, EXCEPTION_POINTERS* pPointers);

// TRUE when the body ran to its end, FALSE when a filter chose this guard's handler.
BOOL RunExceptGuard(RegionFn pfnBody, void* pBody, FilterFn pfnFilter, void* pFilter);
void RunFinallyGuard(RegionFn pfnBody, void* pBody, RegionFn pfnTermination, void* pTermination);
}  // namespace seh_detail

// The filter of guards that take every fault.
inline int SehAcceptAll(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }

template <class Body, class Filter, class Handler>
inline void SehTryExcept(Body body, Filter filter, Handler handler)
{
    BOOL bCompleted = seh_detail::RunExceptGuard(
        [](void* p) { (*static_cast<Body*>(p))(); }, &body,
        [](void* p, EXCEPTION_POINTERS* pPointers) { return int((*static_cast<Filter*>(p))(pPointers)); },
        &filter);
    if (!bCompleted)
        handler();
}

template <class Body, class Termination>
inline void SehTryFinally(Body body, Termination termination)
{
    seh_detail::RunFinallyGuard(
        [](void* p) { (*static_cast<Body*>(p))(); }, &body,
        [](void* p) { (*static_cast<Termination*>(p))(); }, &termination);
}
