// Breakpad's minidump processor for the tests: minidump_stackwalk, as
// scripts/breakpad-tools.sh unpacks it, run from inside Wine on a dump of ours.
#pragma once

#include <string>

namespace testsupport {

struct StackwalkRun {
    bool bRan = false;   // the processor ran and ended
    int nExitCode = -1;
    std::string out;     // its report (-m: one record a line, fields split by '|')
    std::string errors;  // its log, where it names each stream it could not read
};

// Runs `/bin/sh -c command` on the Linux side with its output to files, waiting at most
// timeoutMs: a Linux reader of a dump (lldb-14, the analysis, a script).
StackwalkRun RunLinuxCommand(const std::string& command, unsigned long timeoutMs = 60000);

// Runs `minidump_stackwalk <extra> <dump>` on a dump given by its Windows path (Z:...),
// waiting at most timeoutMs.
StackwalkRun RunStackwalk(const std::string& windowsDumpPath, const std::string& extra = "-m",
                          unsigned long timeoutMs = 60000);

// The Linux path of a Windows path, by Wine ("" when it has none).
std::string UnixPathOf(const std::string& windowsPath);

}  // namespace testsupport
