#include "Breakpad.h"

#include "LinuxShell.h"
#include "TestFiles.h"

#include <windows.h>

#include <stdlib.h>

namespace testsupport {

// Wine's own conversion (kernel32's wine_get_unix_file_name) for any drive; its result
// comes from the process heap.
std::string UnixPathOf(const std::string& windowsPath)
{
    typedef char*(__cdecl * ToUnixFn)(LPCWSTR);
    // Looked up at run time because only Wine's kernel32 exports it. Elsewhere the lookup gives
    // null and the result is an empty string.
    ToUnixFn pfnToUnix = reinterpret_cast<ToUnixFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (pfnToUnix == nullptr || windowsPath.empty())
        return std::string();
    // Widens byte by byte without a code page, which is exact for ASCII paths.
    std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* pszUnix = pfnToUnix(wide.c_str());
    if (pszUnix == nullptr)
        return std::string();
    std::string unix = pszUnix;
    HeapFree(GetProcessHeap(), 0, pszUnix);
    return unix;
}

StackwalkRun RunLinuxCommand(const std::string& command, unsigned long timeoutMs)
{
    StackwalkRun run;
    static LONG s_nCounter;
    // Process ids come again: a command that outlived an earlier wait must not answer this one.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::string base = "Z:\\tmp\\tolvane-linux-run-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(now.QuadPart) + "-" + std::to_string(InterlockedIncrement(&s_nCounter));
    std::string unixBase = UnixPathOf(base);
    std::string shell = "(" + command + ") >'" + unixBase + ".out' 2>'" + unixBase + ".err'; echo \"$?\" >'" +
                        unixBase + ".rc'; echo done >'" + unixBase + ".done'";
    if (!StartLinuxShell(shell))
        return run;
    if (WaitForFile(base + ".done", "done\n", timeoutMs)) {
        run.bRan = true;
        run.nExitCode = atoi(ReadWholeFile(base + ".rc").c_str());
        run.out = ReadWholeFile(base + ".out");
        run.errors = ReadWholeFile(base + ".err");
    }
    for (const char* pszSuffix : {".out", ".err", ".rc", ".done"})
        DeleteFileA((base + pszSuffix).c_str());
    return run;
}

StackwalkRun RunStackwalk(const std::string& windowsDumpPath, const std::string& extra, unsigned long timeoutMs)
{
    return RunLinuxCommand("bin=$(bash '" BREAKPAD_TOOLS_SCRIPT "') && \"$bin/minidump_stackwalk\" " + extra + " '" +
                               UnixPathOf(windowsDumpPath) + "'",
                           timeoutMs);
}

}  // namespace testsupport
