#include "ThreadWaits.h"

#include "ContextRegisters.h"

namespace {

const char* const kWaitNames[] = {
    "NtWaitForSingleObject", "NtWaitForMultipleObjects", "NtWaitForKeyedEvent",
    "NtWaitForAlertByThreadId", "NtDelayExecution", "NtSignalAndWaitForSingleObject",
};
const int kWaits = sizeof(kWaitNames) / sizeof(kWaitNames[0]);
// A system call's stub in ntdll: the number, the call into the kernel, the return; a
// thread in the call returns to this far past the stub's start at most.
#ifdef _WIN64
const ULONG_PTR kStubBytes = 32;
#else
const ULONG_PTR kStubBytes = 16;
#endif

ULONG_PTR g_waitStarts[kWaits];

BOOL IsInWaitStub(ULONG_PTR dwAddress)
{
    for (int i = 0; i < kWaits; ++i) {
        if (g_waitStarts[i] != 0 && dwAddress > g_waitStarts[i] && dwAddress - g_waitStarts[i] <= kStubBytes)
            return TRUE;
    }
    return FALSE;
}

}  // namespace

void PrepareThreadWaits()
{
    HMODULE hNtdll = GetModuleHandleA("ntdll.dll");
    if (hNtdll == NULL)
        return;
    for (int i = 0; i < kWaits; ++i)
        g_waitStarts[i] = reinterpret_cast<ULONG_PTR>(reinterpret_cast<void*>(GetProcAddress(hNtdll, kWaitNames[i])));
}

BOOL IsThreadInWait(DWORD dwThreadId)
{
    // The thread is not suspended for this: the platform's dump writer suspends every
    // other thread of the process, this one too, and two threads suspending each other
    // at once stop each other for good. A context read from a thread that runs may be
    // any moment's; such a thread is only ever seen as not waiting, or waiting briefly.
    HANDLE hThread = OpenThread(THREAD_GET_CONTEXT, FALSE, dwThreadId);
    if (hThread == NULL)
        return FALSE;
    BOOL bInWait = FALSE;
    CONTEXT context;
    context.ContextFlags = CONTEXT_CONTROL;
    if (GetThreadContext(hThread, &context)) {
        ULONG_PTR dwReturn = 0;
        SIZE_T nRead = 0;
        bInWait = IsInWaitStub(InstructionPointer(&context)) ||
                  (ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<LPCVOID>(StackPointer(&context)), &dwReturn,
                                     sizeof(dwReturn), &nRead) &&
                   nRead == sizeof(dwReturn) && IsInWaitStub(dwReturn));
    }
    CloseHandle(hThread);
    return bInWait;
}
