// A small program on the guarded application entry whose InitInstance raises the fault
// named by the first word of its command line (see kFaults). It tells the tests what the
// report cannot show by itself:
//   "<own exe path>.fault"  written just before a fault at a known instruction: the Eip
//                           the report must name ("%08x\r\n") and its code-byte line;
//   "<own exe path>.events" one line per lifecycle call after the fault: "ExitInstance",
//                           "AfxWinTerm", and "WM_CLOSE" when the main window receives it.
#include "CrashReport.h"
#include "ExceptionAttacher.h"
#include "SehGuard.h"

#include <stdio.h>
#include <string.h>

// Faulting instructions with a label at the exact instruction. Each takes its pointer
// or divisor on the stack and moves it to eax first.
extern "C" {
void WriteThroughPointer(void* p);
void ReadThroughPointer(const void* p);
void CallThroughPointer(void* p);
int DivideOneBy(int divisor);
extern char WriteThroughPointerFault[], ReadThroughPointerFault[], DivideOneByFault[];
}
__asm__(
    ".text\n"
    ".globl _WriteThroughPointer, _WriteThroughPointerFault\n"
    "_WriteThroughPointer:\n"
    "    movl 4(%esp), %eax\n"
    "_WriteThroughPointerFault:\n"
    "    movb $0x5a, (%eax)\n"
    "    ret\n"
    ".globl _ReadThroughPointer, _ReadThroughPointerFault\n"
    "_ReadThroughPointer:\n"
    "    movl 4(%esp), %eax\n"
    "_ReadThroughPointerFault:\n"
    "    movb (%eax), %al\n"
    "    ret\n"
    ".globl _CallThroughPointer\n"
    "_CallThroughPointer:\n"
    "    movl 4(%esp), %eax\n"
    "    call *%eax\n"
    "    ret\n"
    ".globl _DivideOneBy, _DivideOneByFault\n"
    "_DivideOneBy:\n"
    "    movl 4(%esp), %ecx\n"
    "    movl $1, %eax\n"
    "    cltd\n"
    "_DivideOneByFault:\n"
    "    idivl %ecx\n"
    "    ret\n");

namespace {

const DWORD kCppExceptionCode = 0xE06D7363;
const DWORD kUnknownExceptionCode = 0xE0001234;

char g_szOwnPath[MAX_PATH];

void AppendLine(LPCSTR pszSuffix, LPCSTR pszLine)
{
    char szPath[MAX_PATH + 16];
    wsprintfA(szPath, "%s%s", g_szOwnPath, pszSuffix);
    FILE* pFile = fopen(szPath, "ab");
    if (pFile) {
        fprintf(pFile, "%s\r\n", pszLine);
        fclose(pFile);
    }
}

void RecordEvent(LPCSTR pszEvent) { AppendLine(".events", pszEvent); }

// The Eip and code-byte line that the report must show for a fault at pCode, whose
// first nReadable bytes can be read.
void RecordFault(const void* pCode, int nReadable)
{
    char szEip[16];
    wsprintfA(szEip, "%08x", reinterpret_cast<DWORD>(pCode));
    char szBytes[16 * 3 + 1] = {};
    for (int i = 0; i < 16; ++i) {
        if (i < nReadable)
            wsprintfA(szBytes + 3 * i, "%02x ", static_cast<const BYTE*>(pCode)[i]);
        else
            lstrcpyA(szBytes + 3 * i, "?? ");
    }
    char szPath[MAX_PATH + 16];
    wsprintfA(szPath, "%s.fault", g_szOwnPath);
    DeleteFileA(szPath);
    AppendLine(".fault", szEip);
    AppendLine(".fault", szBytes);
}

void FaultWrite()
{
    RecordFault(WriteThroughPointerFault, 16);
    WriteThroughPointer(NULL);
}

void FaultRead()
{
    RecordFault(ReadThroughPointerFault, 16);
    ReadThroughPointer(NULL);
}

void FaultCall()
{
    RecordFault(NULL, 0);
    CallThroughPointer(NULL);
}

void FaultDivide()
{
    RecordFault(DivideOneByFault, 16);
    DivideOneBy(0);
}

void FaultCpp() { RaiseException(kCppExceptionCode, 0, 0, NULL); }

void FaultUnknown() { RaiseException(kUnknownExceptionCode, 0, 0, NULL); }

// An illegal instruction in the last two bytes of a page whose next page can't be read,
// in memory that belongs to no module.
void FaultAtPageEnd()
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    BYTE* pPages = static_cast<BYTE*>(VirtualAlloc(NULL, 2 * system.dwPageSize, MEM_COMMIT | MEM_RESERVE,
                                                    PAGE_EXECUTE_READWRITE));
    DWORD dwOld;
    VirtualProtect(pPages + system.dwPageSize, system.dwPageSize, PAGE_NOACCESS, &dwOld);
    BYTE* pCode = pPages + system.dwPageSize - 2;
    pCode[0] = 0x0f;  // ud2
    pCode[1] = 0x0b;
    FlushInstructionCache(GetCurrentProcess(), pCode, 2);
    RecordFault(pCode, 2);
    reinterpret_cast<void (*)()>(pCode)();
}

LRESULT CALLBACK MainWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_CLOSE)
        RecordEvent("WM_CLOSE");
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// The fault with a main window whose object lives in this frame, as the main dialog
// lives in InitInstance's.
void FaultWithMainWindow()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "CrashHostMain";
    RegisterClassA(&windowClass);
    CWnd mainWnd;
    mainWnd.m_hWnd = CreateWindowExA(0, "CrashHostMain", "CrashHost", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                     NULL, NULL, GetModuleHandleA(NULL), NULL);
    AfxGetApp()->m_pMainWnd = &mainWnd;
    FaultWrite();
}

// A first fault reported from a guard of our own, then a second that reaches the
// guarded entry, which must write and trace nothing more.
void FaultTwice()
{
    SehTryExcept(
        [] { WriteThroughPointer(NULL); },
        [](EXCEPTION_POINTERS* pPointers) {
            WriteCrashReport(pPointers, "CrashHost - first fault");
            return EXCEPTION_EXECUTE_HANDLER;
        },
        [] {});
    FaultDivide();
}

struct FaultOption {
    const char* pszName;
    void (*pfnRaise)();
};

const FaultOption kFaults[] = {
    {"write", FaultWrite},
    {"read", FaultRead},
    {"call", FaultCall},
    {"divide", FaultDivide},
    {"cpp", FaultCpp},
    {"unknown", FaultUnknown},
    {"pageend", FaultAtPageEnd},
    {"window", FaultWithMainWindow},
    {"twice", FaultTwice},
};

class CCrashHostApp : public CWinApp
{
public:
    BOOL InitInstance() override
    {
        GetModuleFileNameA(NULL, g_szOwnPath, MAX_PATH - 1);
        char szName[64] = {};
        sscanf(m_lpCmdLine ? m_lpCmdLine : "", "%63s", szName);
        for (const FaultOption& option : kFaults) {
            if (strcmp(option.pszName, szName) == 0)
                option.pfnRaise();
        }
        return FALSE;  // no such fault: a plain end with ExitInstance's result
    }

    int ExitInstance() override
    {
        RecordEvent("ExitInstance");
        return 3;
    }
};

CCrashHostApp theApp;

}  // namespace

// Counts the framework's termination; it has nothing else to do for this program.
void AFXAPI AfxWinTerm()
{
    RecordEvent("AfxWinTerm");
}
