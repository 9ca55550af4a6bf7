#include "FolderSnapshot.h"

namespace {

void AddEntries(const std::string& folder, const std::string& relative, FolderSnapshot* pSnapshot)
{
    WIN32_FIND_DATAA found;
    HANDLE hFind = FindFirstFileA((folder + relative + "\\*").c_str(), &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string path = relative + "\\" + name;
        bool bFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        FileStamp stamp;
        stamp.dwAttributes = found.dwFileAttributes;
        stamp.nSize = bFolder ? 0 : (ULONGLONG(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        stamp.nWriteTime = (ULONGLONG(found.ftLastWriteTime.dwHighDateTime) << 32)
                           | found.ftLastWriteTime.dwLowDateTime;
        (*pSnapshot)[path] = stamp;
        if (bFolder)
            AddEntries(folder, path, pSnapshot);
    } while (FindNextFileA(hFind, &found));
    FindClose(hFind);
}

}  // namespace

FolderSnapshot TakeFolderSnapshot(const std::string& folder)
{
    FolderSnapshot snapshot;
    AddEntries(folder, "", &snapshot);
    return snapshot;
}
