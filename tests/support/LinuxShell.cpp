/*
 * Wraps a command for /bin/sh and starts it as a process without waiting.
 */
#include "LinuxShell.h"

#include <windows.h>

#include <vector>

namespace testsupport {

bool StartLinuxShell(const std::string& command)
{
    std::string line = "/bin/sh -c \"" + command + "\"";
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(NULL, buffer.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return false;
    // Closing both handles does not stop the process; it only gives up this side's references.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace testsupport
