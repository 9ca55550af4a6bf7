#include "HostRecords.h"

#include "ReportWords.h"
#include "ThreadBlock.h"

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
    char szEip[kWordTextSize];
    FormatWord(reinterpret_cast<ULONG_PTR>(pCode), szEip);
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
    VirtualQuery(&memory, &memory, sizeof(memory));
    char szAllocationBase[kWordTextSize];
    char szStackBase[kWordTextSize];
    FormatWord(reinterpret_cast<ULONG_PTR>(memory.AllocationBase), szAllocationBase);
    FormatWord(ReadThreadBlock(kTebStackBase), szStackBase);
    char szLine[64];
    wsprintfA(szLine, "%lu %s %s", GetCurrentThreadId(), szAllocationBase, szStackBase);
    ReplaceRecord(".thread");
    AppendLine(".thread", szLine);
}
