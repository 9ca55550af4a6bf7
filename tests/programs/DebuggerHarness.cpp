// Runs a program as its debugger (DEBUG_ONLY_THIS_PROCESS) and writes what it sees,
// one line per event, to the output file:
//   "start <thread id>"                              the main thread
//   "trace <text>"                                   OutputDebugStringA, with \r and \n escaped
//   "exception first|second <code> <address> <thread id>"   (code in %08x, address at the machine's width)
//   "exit <code>"                                    the debuggee's exit code (%08x)
// Usage: DebuggerHarness <output file> <program> [arguments]. Ends when the debuggee does.
#include <windows.h>

#include <stdio.h>

#include <string>

namespace {

std::string Escape(const std::string& text)
{
    std::string escaped;
    for (char ch : text) {
        if (ch == '\r')
            escaped += "\\r";
        else if (ch == '\n')
            escaped += "\\n";
        else if (ch == '\\')
            escaped += "\\\\";
        else
            escaped += ch;
    }
    return escaped;
}

std::string ReadDebugString(HANDLE hProcess, const OUTPUT_DEBUG_STRING_INFO& info)
{
    std::string text(info.nDebugStringLength, '\0');
    SIZE_T nRead = 0;
    ReadProcessMemory(hProcess, info.lpDebugStringData, &text[0], text.size(), &nRead);
    text.resize(nRead);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: DebuggerHarness <output file> <program> [arguments]\n");
        return 2;
    }
    FILE* pOut = fopen(argv[1], "wb");
    if (!pOut)
        return 3;
    std::string commandLine = std::string("\"") + argv[2] + "\"";
    for (int i = 3; i < argc; ++i)
        commandLine += std::string(" ") + argv[i];

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(argv[2], &commandLine[0], NULL, NULL, FALSE, DEBUG_ONLY_THIS_PROCESS, NULL, NULL,
                        &startup, &process)) {
        fprintf(pOut, "not started %lu\r\n", GetLastError());
        fclose(pOut);
        return 4;
    }

    bool bInitialBreakpointSeen = false;
    for (;;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, INFINITE))
            break;
        DWORD dwContinue = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            fprintf(pOut, "start %lu\r\n", event.dwThreadId);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
            fprintf(pOut, "trace %s\r\n", Escape(ReadDebugString(process.hProcess, event.u.DebugString)).c_str());
            break;
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
            // The loader's breakpoint when the debuggee starts is the debugger's own.
            if (!bInitialBreakpointSeen && record.ExceptionCode == EXCEPTION_BREAKPOINT) {
                bInitialBreakpointSeen = true;
                break;
            }
            fprintf(pOut, "exception %s %08lx %0*llx %lu\r\n", event.u.Exception.dwFirstChance ? "first" : "second",
                    record.ExceptionCode, static_cast<int>(2 * sizeof(ULONG_PTR)),
                    static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(record.ExceptionAddress)),
                    event.dwThreadId);
            dwContinue = DBG_EXCEPTION_NOT_HANDLED;
            break;
        }
        case EXIT_PROCESS_DEBUG_EVENT:
            fprintf(pOut, "exit %08lx\r\n", event.u.ExitProcess.dwExitCode);
            break;
        default:
            break;
        }
        fflush(pOut);
        bool bExited = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, dwContinue);
        if (bExited)
            break;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    fclose(pOut);
    return 0;
}
