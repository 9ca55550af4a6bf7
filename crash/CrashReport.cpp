#include "CrashReport.h"

#include "CrashFolder.h"
#include "ModuleList.h"
#include "PathText.h"
#include "ReportOnce.h"
#include "ReportOutput.h"
#include "SehGuard.h"
#include "StackSection.h"
#include "SystemSection.h"
#include "WriterThread.h"

#include <dbghelp.h>
#include <io.h>

namespace {

const int kPathSize = MAX_PATH;
// GetModuleFileNameA gets two chars less than the buffer, so the text stays terminated.
const int kModuleNameSize = kPathSize - 2;
const int kAccessLineSize = 2000;

struct ExceptionPhrase {
    DWORD dwCode;
    LPCSTR pszPhrase;
};

const ExceptionPhrase kExceptionPhrases[] = {
    {0x40000015, "a Fatal Application Exit"},
    {0x40010005, "a Control-C"},
    {0x40010008, "a Control-Break"},
    {0x80000002, "a Datatype Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Noncontinuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "a Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failed"},
    {0xE06D7363, "a Microsoft C++ Exception"},
};

const DWORD kAccessViolation = 0xC0000005;

// The executable's full path, or "Unknown" when the platform can't give it.
void GetExecutablePath(LPSTR pszBuffer)
{
    ZeroMemory(pszBuffer, kPathSize);
    if (GetModuleFileNameA(NULL, pszBuffer, kModuleNameSize) == 0)
        lstrcpyA(pszBuffer, "Unknown");
}

// Creates the folder unless it is there; a failure shows later, when the report can't
// be created in it.
void EnsureFolder(LPCSTR pszFolder)
{
    if (_access(pszFolder, 0) == -1)
        CreateDirectoryA(pszFolder, NULL);
}

HANDLE CreateCrashFile(LPCSTR pszPath)
{
    return CreateFileA(pszPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                       FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_NORMAL, NULL);
}

// The file name, extension included, of the module whose allocation holds the address.
void GetFaultingModuleName(DWORD dwAddress, LPSTR pszModulePath, LPSTR pszModuleName)
{
    lstrcpyA(pszModuleName, "Unknown");
    ZeroMemory(pszModulePath, kPathSize);
    MEMORY_BASIC_INFORMATION memory;
    if (VirtualQuery(reinterpret_cast<LPCVOID>(dwAddress), &memory, sizeof(memory)) == 0)
        return;
    // A null AllocationBase names the executable: that is what a null handle means here.
    if (GetModuleFileNameA(static_cast<HMODULE>(memory.AllocationBase), pszModulePath, kModuleNameSize) > 0)
        lstrcpynA(pszModuleName, GetFileNamePart(pszModulePath), kPathSize);
}

void WriteCodeBytes(HANDLE hReportFile, DWORD dwEip)
{
    ReportPrintf(hReportFile, "\r\nBytes at CS:EIP:\r\n");
    const BYTE* pCode = reinterpret_cast<const BYTE*>(dwEip);
    for (int i = 0; i < 16; ++i) {
        SehTryExcept(
            [&] { ReportPrintf(hReportFile, "%02x ", pCode[i]); },
            SehAcceptAll,
            [&] { ReportPrintf(hReportFile, "?? "); });
    }
}

// Starts Tolvane from the executable's own directory. The application name is the full
// path, so the platform never tries the prefixes of a directory with spaces as programs;
// the command line is "<dir>\Tolvane "<exe file name>"". Gives up, starting nothing,
// when the directory is unknown or either text would not fit.
void StartReporter(LPCSTR pszExeDir)
{
    // Without the executable's path there is no directory: "Unknown\Tolvane.exe" would
    // be a relative path, and the current directory would pick the program.
    if (lstrcmpA(pszExeDir, "Unknown") == 0)
        return;
    // Taken afresh; on failure the quotes enclose an empty name.
    char szExePath[kPathSize] = {};
    GetModuleFileNameA(NULL, szExePath, kModuleNameSize);

    char szApplication[kPathSize] = {};
    char szCommandLine[kPathSize] = {};
    lstrcpyA(szApplication, pszExeDir);
    lstrcpyA(szCommandLine, pszExeDir);
    if (!AppendText(szApplication, kPathSize, "\\Tolvane.exe") ||
        !AppendText(szCommandLine, kPathSize, "\\Tolvane \"") ||
        !AppendText(szCommandLine, kPathSize, GetFileNamePart(szExePath)) ||
        !AppendText(szCommandLine, kPathSize, "\""))
        return;

    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof(process));
    if (CreateProcessA(szApplication, szCommandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
}

// The executable's directory ("Unknown" when its path can't be had) and the program's
// name: its file name without the extension.
void GetProgramNames(LPSTR pszExeDir, LPSTR pszProgramName)
{
    GetExecutablePath(pszExeDir);
    char* pszLastBackslash = FindLastChar(pszExeDir, '\\');
    if (pszLastBackslash)
        *pszLastBackslash = '\0';

    char szExePath[kPathSize];
    GetExecutablePath(szExePath);
    lstrcpynA(pszProgramName, GetFileNamePart(szExePath), kPathSize);
    char* pszLastDot = FindLastChar(pszProgramName, '.');
    if (pszLastDot)
        *pszLastDot = '\0';
}

// Pendrel below the temporary folder and Crash below it. A crash folder that does not
// fit is not made; the report's path then fails.
void MakeCrashFolders()
{
    char szFolder[kPathSize];
    if (GetCrashFolder(szFolder, kPathSize))
        EnsureFolder(szFolder);
    if (GetCrashSubfolder(szFolder, kPathSize))
        EnsureFolder(szFolder);
}

// ErrorLog.txt, section by section. FALSE when it can't be created.
BOOL WriteTextReport(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation, const FaultOrigin& origin,
                     LPCSTR pszProgramName)
{
    const EXCEPTION_RECORD* pRecord = pExceptionPointers->ExceptionRecord;
    const CONTEXT* pContext = pExceptionPointers->ContextRecord;

    char szReportPath[kPathSize];
    HANDLE hReportFile = INVALID_HANDLE_VALUE;
    if (GetCrashFilePath(szReportPath, kPathSize, kReportFileName))
        hReportFile = CreateCrashFile(szReportPath);
    if (hReportFile == INVALID_HANDLE_VALUE)
        return FALSE;
    SetFilePointer(hReportFile, 0, NULL, FILE_END);

    char szModulePath[kPathSize];
    char szModuleName[kPathSize];
    GetFaultingModuleName(pContext->Eip, szModulePath, szModuleName);

    ReportPrintf(hReportFile, "%s caused %s (0x%08x) \r\nin module %s at %04x:%08x.\r\n\r\n",
                 pszProgramName, DescribeException(pRecord->ExceptionCode), pRecord->ExceptionCode,
                 szModuleName, pContext->SegCs, pContext->Eip);
    ReportPrintf(hReportFile, "Exception handler called in %s.\r\n", pszLocation);
    if (origin.pszNote != NULL)
        ReportPrintf(hReportFile, "%s\r\n", origin.pszNote);

    WriteSystemSection(hReportFile);

    if (pRecord->ExceptionCode == kAccessViolation && pRecord->NumberParameters >= 2) {
        char szAccessLine[kAccessLineSize];
        wsprintfA(szAccessLine, "%s location %08x caused an access violation.\r\n",
                  pRecord->ExceptionInformation[0] == 0 ? "Read from" : "Write to",
                  pRecord->ExceptionInformation[1]);
        ReportPrintf(hReportFile, "%s", szAccessLine);
    }

    WriteRegisterSection(hReportFile, pContext);
    WriteCodeBytes(hReportFile, pContext->Eip);

    WriteStackRange(hReportFile, reinterpret_cast<const DWORD*>(pContext->Esp), origin.nStackBase);
    WriteModuleList(hReportFile);

    ReportPrintf(hReportFile, "\r\n===== [end of %s\\%s] =====\r\n", kCrashSubfolderName, kReportFileName);
    ReportFlush(hReportFile);
    CloseHandle(hReportFile);
    OutputDebugStringA("Brakmoor: Log file created.\n");
    return TRUE;
}

// Crash.dmp; nothing when it can't be created.
void WriteDumpFile(EXCEPTION_POINTERS* pExceptionPointers, DWORD dwThreadId)
{
    char szDumpPath[kPathSize];
    if (!GetCrashFilePath(szDumpPath, kPathSize, kDumpFileName))
        return;
    HANDLE hDumpFile = CreateCrashFile(szDumpPath);
    if (hDumpFile == INVALID_HANDLE_VALUE)
        return;
    WriteMiniDumpOfThread(hDumpFile, pExceptionPointers, dwThreadId);
    CloseHandle(hDumpFile);
    OutputDebugStringA("Brakmoor: Minidump file created.\n");
}

}  // namespace

LPCSTR DescribeException(DWORD dwCode)
{
    for (const ExceptionPhrase& row : kExceptionPhrases) {
        if (row.dwCode == dwCode)
            return row.pszPhrase;
    }
    return "an Unknown exception type";
}

void WriteRegisterSection(HANDLE hReportFile, const CONTEXT* pContext)
{
    ReportPrintf(hReportFile, "\r\n");
    ReportPrintf(hReportFile, "Context:\r\n");
    ReportPrintf(hReportFile, "EDI:    0x%08x  ESI: 0x%08x  EAX:   0x%08x\r\n",
                 pContext->Edi, pContext->Esi, pContext->Eax);
    ReportPrintf(hReportFile, "EBX:    0x%08x  ECX: 0x%08x  EDX:   0x%08x\r\n",
                 pContext->Ebx, pContext->Ecx, pContext->Edx);
    ReportPrintf(hReportFile, "EIP:    0x%08x  EBP: 0x%08x  SegCs: 0x%08x\r\n",
                 pContext->Eip, pContext->Ebp, pContext->SegCs);
    ReportPrintf(hReportFile, "EFlags: 0x%08x  ESP: 0x%08x  SegSs: 0x%08x\r\n",
                 pContext->EFlags, pContext->Esp, pContext->SegSs);
}

void WriteMiniDump(HANDLE hDumpFile, EXCEPTION_POINTERS* pExceptionPointers)
{
    WriteMiniDumpOfThread(hDumpFile, pExceptionPointers, GetCurrentThreadId());
}

void WriteMiniDumpOfThread(HANDLE hDumpFile, EXCEPTION_POINTERS* pExceptionPointers, DWORD dwThreadId)
{
    OutputDebugStringA("Brakmoor: Writing minidump.\r\n");
    MINIDUMP_EXCEPTION_INFORMATION exception;
    exception.ThreadId = dwThreadId;
    exception.ExceptionPointers = pExceptionPointers;
    exception.ClientPointers = FALSE;  // the pointers lie in this very process
    MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), hDumpFile, MiniDumpNormal, &exception,
                      NULL, NULL);
}

FaultOrigin CurrentThreadOrigin(LPCSTR pszNote)
{
    FaultOrigin origin = {GetCurrentThreadId(), CurrentStackBase(), pszNote};
    return origin;
}

// No heap here: the heap may be what is broken. Every buffer lives in a frame. Never
// inlined, so that its frame is not made on the way to an overflow's hand-over.
__attribute__((noinline)) int WriteFaultReport(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation, const FaultOrigin& origin)
{
    if (!ClaimReport())
        return EXCEPTION_CONTINUE_SEARCH;
    OutputDebugStringA("Brakmoor: Exception caught.\n");

    char szExeDir[kPathSize];
    char szProgramName[kPathSize];
    GetProgramNames(szExeDir, szProgramName);
    MakeCrashFolders();

    if (!WriteTextReport(pExceptionPointers, pszLocation, origin, szProgramName)) {
        OutputDebugStringA("Brakmoor: Error creating exception report\r\n");
        FinishReport(FALSE);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    WriteDumpFile(pExceptionPointers, origin.dwThreadId);

    if (IsDebuggerPresent()) {
        FinishReport(FALSE);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    StartReporter(szExeDir);
    FinishReport(TRUE);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Kept small: on an overflowed stack this frame and the hand-over's are all there is room for.
int WriteCrashReport(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation)
{
    if (pExceptionPointers->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW && IsWriterThreadReady())
        return HandOverToWriterThread(pExceptionPointers, pszLocation);
    return WriteFaultReport(pExceptionPointers, pszLocation, CurrentThreadOrigin(NULL));
}
