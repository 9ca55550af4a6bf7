// What a folder tree holds, for checking that a program changed nothing in it: every
// file and folder below it with its size and last write time.
#pragma once

#include <windows.h>

#include <map>
#include <string>

struct FileStamp {
    DWORD dwAttributes;
    ULONGLONG nSize;
    ULONGLONG nWriteTime;
    bool operator==(const FileStamp& other) const
    {
        return dwAttributes == other.dwAttributes && nSize == other.nSize && nWriteTime == other.nWriteTime;
    }
};

// Keyed by the path relative to the folder.
typedef std::map<std::string, FileStamp> FolderSnapshot;

FolderSnapshot TakeFolderSnapshot(const std::string& folder);

// The snapshot without Tolvane's store ("...\Crash\Reports" and what lies below it) and
// without the write time of the "Crash" folder it lies in: what Tolvane leaves alone.
FolderSnapshot WithoutStore(const FolderSnapshot& snapshot);
