// Tolvane's store as a test finds it below a temporary folder: the crash folders in it,
// oldest first, and what one of them holds.
#pragma once

#include <string>
#include <vector>

// "<temp>\Pendrel\Crash\Reports".
std::string StoreFolderBelow(const std::string& tempFolder);

// The store's folder of the program at that path: "<temp>\Pendrel\Crash\Reports\<program>".
std::string ProgramStoreBelow(const std::string& tempFolder, const std::string& programPath);

// The full paths of the crash folders in the store, every program's, sorted (oldest first
// within a program).
std::vector<std::string> StoredCrashFolders(const std::string& tempFolder);

// The one crash folder in the store; "" when there are none or several.
std::string OnlyStoredCrash(const std::string& tempFolder);

// Lays out a crash in a program's store as Tolvane leaves it: its two files and, when
// pszCrashId is given, CrashId.txt. Returns the folder.
std::string LayOutStoredCrash(const std::string& programStore, const std::string& name, const std::string& report,
                              const std::string& dump, const char* pszCrashId);
