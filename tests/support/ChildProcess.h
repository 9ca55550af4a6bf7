// Starting a Windows program from a test: its own TMP/TEMP, an optional current
// directory, a bounded wait, and the whole 32-bit exit code.
#pragma once

#include <windows.h>

#include <string>

namespace testsupport {

struct RunOptions {
    std::string tempFolder;        // TMP and TEMP of the child; the parent's when empty
    std::string currentDirectory;  // the parent's when empty
    DWORD timeoutMs = 60000;
    DWORD creationFlags = 0;
    // Also wait for every process the child starts (its reporter, say): the child and
    // its descendants run in a job object, and the wait ends when the job is empty.
    bool waitForDescendants = false;
};

struct RunResult {
    bool started = false;
    bool finished = false;  // false: the wait timed out and the child was terminated
    DWORD exitCode = 0;     // as GetExitCodeProcess gives it (-1 is 0xFFFFFFFF)
    DWORD processId = 0;
    DWORD threadId = 0;     // of the child's main thread
};

// Runs "program" arguments, with the program's path also as the application name.
RunResult RunProgram(const std::string& program, const std::string& arguments,
                     const RunOptions& options = RunOptions());

// The parent's environment block with TMP and TEMP replaced by tempFolder.
std::string EnvironmentWithTempFolder(const std::string& tempFolder);

}  // namespace testsupport
