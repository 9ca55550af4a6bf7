/*
 * Records a folder tree as a map from relative path to attributes, size and write time, so that
 * snapshots from before and after a run can be compared as values. TakeFolderSnapshot starts the
 * recursive walk at the root, and WithoutStore filters a finished snapshot without touching the
 * disk.
 */
#include "FolderSnapshot.h"

#include "CrashFolder.h"
#include "CrashStore.h"

namespace {

void AddEntries(const std::string& folder, const std::string& relative, FolderSnapshot* pSnapshot)
{
    WIN32_FIND_DATAA found;
    HANDLE hFind = FindFirstFileA((folder + relative + "\\*").c_str(), &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        // Following these two entries would lead the walk back into the same folder or up to its
        // parent.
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

FolderSnapshot WithoutStore(const FolderSnapshot& snapshot)
{
    const std::string store = std::string("\\") + kCrashSubfolderName + "\\" + kStoreFolderName;
    FolderSnapshot kept;
    for (const auto& entry : snapshot) {
        size_t nAt = entry.first.find(store);
        // The match has to end at the path's end or at a backslash, so a sibling whose name merely
        // begins like the store's is kept.
        bool bInStore = nAt != std::string::npos
                        && (nAt + store.size() == entry.first.size() || entry.first[nAt + store.size()] == '\\');
        if (!bInStore)
            kept.insert(entry);
    }
    // Making the store touches the write time of the folder it lies in.
    for (auto& entry : kept) {
        const std::string crash = std::string("\\") + kCrashSubfolderName;
        // Only a path that ends in the folder's name is changed; files inside it keep their write
        // times.
        if (entry.first.size() >= crash.size()
            && entry.first.compare(entry.first.size() - crash.size(), crash.size(), crash) == 0)
            entry.second.nWriteTime = 0;
    }
    return kept;
}
