// A minidump's streams read back with MiniDumpReadDumpStream: what the dump tests check
// beside its exception stream, and what two writers' dumps of one fault must share.
#pragma once

#include <windows.h>

#include <dbghelp.h>

#include <string>
#include <vector>

// Addresses at the width of the tree's machine, which is the dump's.
struct DumpThreadEntry {
    DWORD dwThreadId = 0;
    ULONG_PTR dwEip = 0;  // the instruction pointer (RIP on x64)
    ULONG_PTR dwEsp = 0;  // the stack pointer (RSP on x64)
    ULONG_PTR dwStackStart = 0;
    DWORD dwStackBytes = 0;
    CONTEXT context = {};
};

// The thread information list's entry of a thread.
struct DumpThreadFacts {
    DWORD dwThreadId = 0;
    DWORD dwDumpFlags = 0;
    ULONGLONG nCreateTime = 0;
    ULONGLONG nStartAddress = 0;
};

struct DumpUnloadedEntry {
    ULONG_PTR dwBase = 0;
    DWORD nSize = 0;
    DWORD dwTimeStamp = 0;
    std::string name;
};

struct DumpModuleEntry {
    ULONG_PTR dwBase = 0;
    std::string name;      // the file name of its path
    std::string codeView;  // the record's bytes
    DWORD nSize = 0;
    DWORD dwTimeStamp = 0;
    DWORD dwCheckSum = 0;
    VS_FIXEDFILEINFO version = {};
};

struct DumpContents {
    bool bRead = false;  // the thread, module and memory lists all read
    std::vector<DumpThreadEntry> threads;
    std::vector<DumpModuleEntry> modules;
    int nMemoryRanges = 0;
    std::vector<MINIDUMP_MEMORY_DESCRIPTOR> memoryRanges;
    bool bMiscInfo = false;
    MINIDUMP_MISC_INFO miscInfo = {};
    bool bSystemInfo = false;
    MINIDUMP_SYSTEM_INFO systemInfo = {};
    DWORD dwHeaderTime = 0;
    DWORD dwExceptionThreadId = 0;
    ULONG_PTR dwExceptionEip = 0;
    bool bException = false;  // the exception stream and its context read whole
    MINIDUMP_EXCEPTION exception = {};
    CONTEXT exceptionContext = {};
    // Streams the own dump writes beyond the platform's normal dump (under Wine).
    bool bUnloadedModules = false;
    std::vector<DumpUnloadedEntry> unloadedModules;
    bool bThreadInfo = false;
    std::vector<DumpThreadFacts> threadFacts;
    bool bMemoryInfo = false;  // the map of the address space: the own dump's mark
    std::vector<MINIDUMP_MEMORY_INFO> memoryInfo;
};

DumpContents ReadDumpContents(const std::string& dumpPath);

// The nBytes at dwAddress as the dump's memory list holds them ("" when no range holds
// them all).
std::string ReadDumpMemory(const std::string& dumpPath, ULONG_PTR dwAddress, DWORD nBytes);

// The first CodeView record in the image file's debug directory ("" when it has none);
// the image is of the tree's machine (PE32 on x86, PE32+ on x64).
std::string CodeViewRecordOfFile(const std::string& imagePath);
