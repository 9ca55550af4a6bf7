// A minidump's thread list and module list, read back with MiniDumpReadDumpStream: what
// the dump tests check beside its exception stream.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct DumpThreadEntry {
    DWORD dwThreadId = 0;
    DWORD dwEip = 0;
    DWORD dwEsp = 0;
    DWORD dwStackStart = 0;
    DWORD dwStackBytes = 0;
};

struct DumpModuleEntry {
    DWORD dwBase = 0;
    std::string name;      // the file name of its path
    std::string codeView;  // the record's bytes
};

struct DumpContents {
    bool bRead = false;  // the thread, module and memory lists all read
    std::vector<DumpThreadEntry> threads;
    std::vector<DumpModuleEntry> modules;
    int nMemoryRanges = 0;
    // The platform's writer adds a misc-info stream (process times); the library's own
    // dump has none.
    bool bMiscInfo = false;
};

DumpContents ReadDumpContents(const std::string& dumpPath);

// The first CodeView record in the image file's debug directory ("" when it has none).
std::string CodeViewRecordOfFile(const std::string& imagePath);
