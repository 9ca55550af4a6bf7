#include "StoreContents.h"

#include <windows.h>

#include <algorithm>

#include "CrashFilePaths.h"
#include "CrashStore.h"
#include "TestFiles.h"

std::string StoreFolderBelow(const std::string& tempFolder)
{
    return testsupport::CrashFolderBelow(tempFolder) + "\\" + kStoreFolderName;
}

namespace {

// A folder that does not exist gives an empty list, so a store that was never made reads as one
// without crashes. Plain files are skipped.
std::vector<std::string> FoldersIn(const std::string& folder)
{
    std::vector<std::string> folders;
    WIN32_FIND_DATAA found;
    HANDLE hFind = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return folders;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != ".." && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            folders.push_back(folder + "\\" + name);
    } while (FindNextFileA(hFind, &found));
    FindClose(hFind);
    // FindNextFileA promises no order, and callers match crashes by index.
    std::sort(folders.begin(), folders.end());
    return folders;
}

}  // namespace

std::string ProgramStoreBelow(const std::string& tempFolder, const std::string& programPath)
{
    WCHAR wszPath[MAX_PATH];
    char szName[kProgramStoreNameSize];
    MultiByteToWideChar(CP_ACP, 0, programPath.c_str(), -1, wszPath, MAX_PATH);
    MakeProgramStoreName(wszPath, szName);
    return StoreFolderBelow(tempFolder) + "\\" + szName;
}

std::vector<std::string> StoredCrashFolders(const std::string& tempFolder)
{
    std::vector<std::string> folders;
    for (const std::string& program : FoldersIn(StoreFolderBelow(tempFolder))) {
        std::vector<std::string> crashes = FoldersIn(program);
        // Crashes stay grouped by program: A\2 comes before B\1, whichever is older.
        folders.insert(folders.end(), crashes.begin(), crashes.end());
    }
    return folders;
}

std::string OnlyStoredCrash(const std::string& tempFolder)
{
    std::vector<std::string> folders = StoredCrashFolders(tempFolder);
    return folders.size() == 1 ? folders[0] : std::string();
}

std::string LayOutStoredCrash(const std::string& programStore, const std::string& name, const std::string& report,
                              const std::string& dump, const char* pszCrashId)
{
    std::string folder = programStore + "\\" + name;
    testsupport::CreateFolderPath(folder);
    testsupport::WriteWholeFile(folder + "\\" + kReportFileName, report);
    testsupport::WriteWholeFile(folder + "\\" + kDumpFileName, dump);
    // A null pointer means no id file; an empty string still writes one, empty.
    if (pszCrashId)
        testsupport::WriteWholeFile(folder + "\\" + kCrashIdFileName, pszCrashId);
    return folder;
}
