// Stands in for a program that another one starts (the reporter Tolvane, a decoy):
// appends its whole command line and "\r\n" to "<own exe path>.cmdline", so a test
// sees how it was started and how many times, and how its window was to be shown,
// "flags <dwFlags %08x> show <wShowWindow>\r\n", to "<own exe path>.startup".
#include <windows.h>

namespace {

// One write, so a reader never sees half a line.
bool AppendRecord(LPCSTR pszSuffix, LPCSTR pText, int nLength)
{
    // Wide and as long as a path can be: the program may lie deeper than MAX_PATH, which
    // the A forms of the file calls refuse under Wine.
    static WCHAR szPath[32768 + 16];
    ZeroMemory(szPath, sizeof(szPath));
    if (!GetModuleFileNameW(NULL, szPath, 32768))
        return false;
    MultiByteToWideChar(CP_ACP, 0, pszSuffix, -1, szPath + lstrlenW(szPath), 16);
    HANDLE hFile = CreateFileW(szPath, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    DWORD dwWritten = 0;
    WriteFile(hFile, pText, nLength, &dwWritten, NULL);
    CloseHandle(hFile);
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    static char szLine[32768 + 2];
    int nLength = lstrlenA(GetCommandLineA());
    if (nLength > 32768)
        nLength = 32768;
    CopyMemory(szLine, GetCommandLineA(), nLength);
    szLine[nLength] = '\r';
    szLine[nLength + 1] = '\n';
    if (!AppendRecord(".cmdline", szLine, nLength + 2))
        return 2;

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    GetStartupInfoA(&startup);
    char szStartup[64];
    int nStartupLength = wsprintfA(szStartup, "flags %08lx show %u\r\n", startup.dwFlags, startup.wShowWindow);
    return AppendRecord(".startup", szStartup, nStartupLength) ? 0 : 3;
}
