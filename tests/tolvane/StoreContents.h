// Tolvane's store as a test finds it below a temporary folder: the crash folders in it,
// oldest first, and what one of them holds.
#pragma once

#include <string>
#include <vector>

// "<temp>\Pendrel\Crash\Reports".
std::string StoreFolderBelow(const std::string& tempFolder);

// The full paths of the folders in the store, sorted by name (oldest first).
std::vector<std::string> StoredCrashFolders(const std::string& tempFolder);

// The one crash folder in the store; "" when there are none or several.
std::string OnlyStoredCrash(const std::string& tempFolder);

// Lays out a crash in the store as Tolvane leaves it: its two files and, when pszCrashId is
// given, CrashId.txt. Returns the folder.
std::string LayOutStoredCrash(const std::string& tempFolder, const std::string& name, const std::string& report,
                              const std::string& dump, const char* pszCrashId);
