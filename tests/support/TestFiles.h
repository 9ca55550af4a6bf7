// Files and folders for tests: fresh temporary folders, whole-file reads and writes,
// and copies of the built programs under other names.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

// A new, empty folder below the test process's temporary folder, named after the tag
// and unique within the run ("<temp>\tolvane-tests\<tag>-<pid>-<n>"). No trailing backslash.
std::string MakeFreshFolder(const std::string& tag);

// Creates every missing folder of the path. True when the folder exists afterwards.
bool CreateFolderPath(const std::string& path);

// Deletes the folder with everything below it.
void RemoveFolderTree(const std::string& path);

bool FileExists(const std::string& path);

// The names in the folder, sorted, without "." and ".."; none when it can't be listed.
std::vector<std::string> FolderEntries(const std::string& folder);

// The whole file, byte for byte; pFound (when given) tells whether it could be read.
std::string ReadWholeFile(const std::string& path, bool* pFound = nullptr);

bool WriteWholeFile(const std::string& path, const std::string& data);

// The text cut into lines at "\r\n", the line ends dropped; a text ending in "\r\n" gives
// no empty last line, and a last piece without a line end is a line of its own.
std::vector<std::string> SplitLines(const std::string& text);

// Polls until the file exists and its contents end with the suffix (any contents when
// the suffix is empty); true when that happened within the time.
bool WaitForFile(const std::string& path, const std::string& suffix, DWORD timeoutMs);

// The folder of the running test executable, where the build puts every program.
std::string ProgramFolder();

// The full path of a built program, e.g. ProgramPath("CrashHost.exe").
std::string ProgramPath(const std::string& fileName);

// Copies the program into the folder under the new name; returns the copy's full path,
// or an empty text when the copy failed.
std::string CopyProgram(const std::string& sourcePath, const std::string& folder, const std::string& newName);

}  // namespace testsupport
