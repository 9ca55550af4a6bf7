// The registers a crash path reads of a thread context, by role rather than by name:
// EIP/ESP/EBP on x86, RIP/RSP/RBP on x64.
#pragma once

#include <windows.h>

#ifdef _WIN64
inline ULONG_PTR InstructionPointer(const CONTEXT* pContext) { return pContext->Rip; }
inline ULONG_PTR StackPointer(const CONTEXT* pContext) { return pContext->Rsp; }
inline ULONG_PTR FramePointer(const CONTEXT* pContext) { return pContext->Rbp; }
#else
inline ULONG_PTR InstructionPointer(const CONTEXT* pContext) { return pContext->Eip; }
inline ULONG_PTR StackPointer(const CONTEXT* pContext) { return pContext->Esp; }
inline ULONG_PTR FramePointer(const CONTEXT* pContext) { return pContext->Ebp; }
#endif
