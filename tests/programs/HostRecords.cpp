/*
 * Appends lines to files named by the executable's path plus a suffix, closing each file again at
 * once so the line outlives the coming crash. InitHostRecords must run first, or the suffix alone
 * becomes the file name. Fault and thread records replace older ones; events accumulate.
 */
#include "HostRecords.h"

#include <stdio.h>

namespace {

char g_szOwnPath[MAX_PATH];

void ReplaceRecord(LPCSTR pszSuffix)
{
    char szPath[MAX_PATH + 16];
    wsprintfA(szPath, "%s%s", g_szOwnPath, pszSuffix);
    DeleteFileA(szPath);
}

}  // namespace

void InitHostRecords()
{
    // The last byte stays zero, so even a truncated path is terminated.
    GetModuleFileNameA(NULL, g_szOwnPath, MAX_PATH - 1);
}

LPCSTR OwnPath()
{
    return g_szOwnPath;
}

void AppendLine(LPCSTR pszSuffix, LPCSTR pszLine)
{
    char szPath[MAX_PATH + 16];
    wsprintfA(szPath, "%s%s", g_szOwnPath, pszSuffix);
    FILE* pFile = fopen(szPath, "ab");
    if (pFile) {
        fprintf(pFile, "%s\r\n", pszLine);
        fclose(pFile);
    }
}

void RecordEvent(LPCSTR pszEvent) { AppendLine(".events", pszEvent); }

void RecordFault(const void* pCode, int nReadable)
{
    char szEip[16];
    wsprintfA(szEip, "%08x", reinterpret_cast<DWORD>(pCode));
    char szBytes[16 * 3 + 1] = {};
    for (int i = 0; i < 16; ++i) {
        if (i < nReadable)
            wsprintfA(szBytes + 3 * i, "%02x ", static_cast<const BYTE*>(pCode)[i]);
        else
            lstrcpyA(szBytes + 3 * i, "?? ");
    }
    ReplaceRecord(".fault");
    AppendLine(".fault", szEip);
    AppendLine(".fault", szBytes);
}

void RecordFaultingThread()
{
    MEMORY_BASIC_INFORMATION memory = {};
    // A local's address lies in the running stack, so its allocation base is the stack's low end;
    // fs:4 gives the high end.
    VirtualQuery(&memory, &memory, sizeof(memory));
    ULONG_PTR nStackBase = 0;
    __asm__("movl %%fs:4, %0" : "=r"(nStackBase));
    char szLine[64];
    wsprintfA(szLine, "%lu %08x %08x", GetCurrentThreadId(), reinterpret_cast<DWORD>(memory.AllocationBase),
              static_cast<DWORD>(nStackBase));
    ReplaceRecord(".thread");
    AppendLine(".thread", szLine);
}
