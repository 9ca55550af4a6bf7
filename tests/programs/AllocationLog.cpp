/*
 * Logs heap requests by swapping the program's imports for hooks that write a line and then
 * forward the call unchanged. StartAllocationLog opens the file and installs the hooks, but Log
 * stays silent until the OutputDebugStringA hook sees the crash writer's first trace and raises
 * g_bCounting. Nothing lowers that flag again, so counting lasts until the process ends.
 */
#include "AllocationLog.h"

#include "HostRecords.h"
#include "ImportHook.h"

#include <windows.h>

#include <stdlib.h>

namespace {

HANDLE g_hLog = INVALID_HANDLE_VALUE;
volatile LONG g_bCounting;
bool g_bAllocateAtFirstTrace;

// The hooks must forward through these saved pointers: a call by name would go through the patched
// import and enter the hook again.
decltype(&OutputDebugStringA) g_pfnOutputDebugStringA;
decltype(&HeapAlloc) g_pfnHeapAlloc;
decltype(&HeapReAlloc) g_pfnHeapReAlloc;
decltype(&LocalAlloc) g_pfnLocalAlloc;
decltype(&GlobalAlloc) g_pfnGlobalAlloc;
void* (*g_pfnMalloc)(size_t);
void* (*g_pfnCalloc)(size_t, size_t);
void* (*g_pfnRealloc)(void*, size_t);

// On the caller's stack and through WriteFile only: the log itself allocates nothing.
void Log(LPCSTR pszFunction, SIZE_T nBytes)
{
    if (!g_bCounting)
        return;
    // The longest line is an 11-letter name, a space, 10 digits and CR LF: 24 characters and the
    // terminator.
    char szLine[64];
    int nLength = wsprintfA(szLine, "%s %lu\r\n", pszFunction, static_cast<unsigned long>(nBytes));
    DWORD dwWritten = 0;
    WriteFile(g_hLog, szLine, nLength, &dwWritten, NULL);
}

void WINAPI StartCountingAtFirstTrace(LPCSTR pszText)
{
    if (lstrcmpA(pszText, "Brakmoor: Exception caught.\n") == 0) {
        // Counting must be on before the HeapAlloc below, or its line "HeapAlloc 24" would be
        // missing.
        InterlockedExchange(&g_bCounting, 1);
        if (g_bAllocateAtFirstTrace)
            HeapFree(GetProcessHeap(), 0, HeapAlloc(GetProcessHeap(), 0, 24));
    }
    g_pfnOutputDebugStringA(pszText);
}

LPVOID WINAPI LoggedHeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T nBytes)
{
    Log("HeapAlloc", nBytes);
    return g_pfnHeapAlloc(hHeap, dwFlags, nBytes);
}

LPVOID WINAPI LoggedHeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID pMemory, SIZE_T nBytes)
{
    Log("HeapReAlloc", nBytes);
    return g_pfnHeapReAlloc(hHeap, dwFlags, pMemory, nBytes);
}

HLOCAL WINAPI LoggedLocalAlloc(UINT uFlags, SIZE_T nBytes)
{
    Log("LocalAlloc", nBytes);
    return g_pfnLocalAlloc(uFlags, nBytes);
}

HGLOBAL WINAPI LoggedGlobalAlloc(UINT uFlags, SIZE_T nBytes)
{
    Log("GlobalAlloc", nBytes);
    return g_pfnGlobalAlloc(uFlags, nBytes);
}

void* LoggedMalloc(size_t nBytes)
{
    Log("malloc", nBytes);
    return g_pfnMalloc(nBytes);
}

void* LoggedCalloc(size_t nCount, size_t nBytes)
{
    // Logs the total, so calloc(4, 6) shows as 24.
    Log("calloc", nCount * nBytes);
    return g_pfnCalloc(nCount, nBytes);
}

void* LoggedRealloc(void* pMemory, size_t nBytes)
{
    Log("realloc", nBytes);
    return g_pfnRealloc(pMemory, nBytes);
}


}  // namespace

void AllocateOnceAtFirstTrace()
{
    // Only sets a flag, so it must run before the first trace arrives.
    g_bAllocateAtFirstTrace = true;
}

void StartAllocationLog()
{
    char szPath[MAX_PATH + 16];
    wsprintfA(szPath, "%s.allocations", OwnPath());
    // Opened before any hook is installed; CREATE_ALWAYS drops an earlier run's lines, and
    // FILE_SHARE_READ lets others read while the handle stays open.
    g_hLog = CreateFileA(szPath, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);

    // Not every one is imported; what is not imported can't be called.
    using testsupport::HookImportForGood;

    g_pfnOutputDebugStringA = HookImportForGood("kernel32.dll", "OutputDebugStringA", &StartCountingAtFirstTrace);
    g_pfnHeapAlloc = HookImportForGood("kernel32.dll", "HeapAlloc", &LoggedHeapAlloc);
    g_pfnHeapReAlloc = HookImportForGood("kernel32.dll", "HeapReAlloc", &LoggedHeapReAlloc);
    g_pfnLocalAlloc = HookImportForGood("kernel32.dll", "LocalAlloc", &LoggedLocalAlloc);
    g_pfnGlobalAlloc = HookImportForGood("kernel32.dll", "GlobalAlloc", &LoggedGlobalAlloc);
    g_pfnMalloc = HookImportForGood("msvcrt.dll", "malloc", &LoggedMalloc);
    g_pfnCalloc = HookImportForGood("msvcrt.dll", "calloc", &LoggedCalloc);
    g_pfnRealloc = HookImportForGood("msvcrt.dll", "realloc", &LoggedRealloc);
}
