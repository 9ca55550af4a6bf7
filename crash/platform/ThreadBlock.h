// Fields of the running thread's information block, read through the segment register
// that holds it (fs on x86, gs on x64): the platform's accessors call out, may take locks
// or reset the last error, and GCC 12 warns about the header's NtCurrentTeb.
#pragma once

#include <windows.h>

#ifdef _WIN64
const ULONG_PTR kTebExceptionList = 0x00;
const ULONG_PTR kTebStackBase = 0x08;
const ULONG_PTR kTebStackLimit = 0x10;
const ULONG_PTR kTebThreadId = 0x48;
const ULONG_PTR kTebProcessBlock = 0x60;
const ULONG_PTR kTebDeallocationStack = 0x1478;
const ULONG_PTR kTebTlsSlots = 0x1480;
// The process block's loader lock, and a critical section's owning thread.
const ULONG_PTR kPebLoaderLock = 0x110;
const ULONG_PTR kCriticalSectionOwner = 0x10;

inline ULONG_PTR ReadThreadBlock(ULONG_PTR nOffset)
{
    ULONG_PTR nValue;
    __asm__ volatile("movq %%gs:(%1), %0" : "=r"(nValue) : "r"(nOffset));
    return nValue;
}

inline void WriteThreadBlock(ULONG_PTR nOffset, ULONG_PTR nValue)
{
    __asm__ volatile("movq %0, %%gs:(%1)" ::"r"(nValue), "r"(nOffset) : "memory");
}
#else
const ULONG_PTR kTebExceptionList = 0x00;
const ULONG_PTR kTebStackBase = 0x04;
const ULONG_PTR kTebStackLimit = 0x08;
const ULONG_PTR kTebThreadId = 0x24;
const ULONG_PTR kTebProcessBlock = 0x30;
const ULONG_PTR kTebDeallocationStack = 0xE0C;
const ULONG_PTR kTebTlsSlots = 0xE10;
const ULONG_PTR kPebLoaderLock = 0xA0;
const ULONG_PTR kCriticalSectionOwner = 0x0C;

inline ULONG_PTR ReadThreadBlock(ULONG_PTR nOffset)
{
    ULONG_PTR nValue;
    __asm__ volatile("movl %%fs:(%1), %0" : "=r"(nValue) : "r"(nOffset));
    return nValue;
}

inline void WriteThreadBlock(ULONG_PTR nOffset, ULONG_PTR nValue)
{
    __asm__ volatile("movl %0, %%fs:(%1)" ::"r"(nValue), "r"(nOffset) : "memory");
}
#endif

inline BYTE* CurrentProcessBlockAddress()
{
    return reinterpret_cast<BYTE*>(ReadThreadBlock(kTebProcessBlock));
}
