// Stands in for a program that another one starts (the reporter Tolvane, a decoy):
// appends its whole command line and "\r\n" to "<own exe path>.cmdline", so a test
// sees how it was started and how many times.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char szPath[MAX_PATH + 16] = {};
    if (!GetModuleFileNameA(NULL, szPath, MAX_PATH))
        return 1;
    lstrcatA(szPath, ".cmdline");

    HANDLE hFile = CreateFileA(szPath, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return 2;
    // One write, so a reader never sees half a line.
    char szLine[32768 + 2];
    int nLength = lstrlenA(GetCommandLineA());
    if (nLength > 32768)
        nLength = 32768;
    CopyMemory(szLine, GetCommandLineA(), nLength);
    szLine[nLength] = '\r';
    szLine[nLength + 1] = '\n';
    DWORD dwWritten = 0;
    WriteFile(hFile, szLine, nLength + 2, &dwWritten, NULL);
    CloseHandle(hFile);
    return 0;
}
