// The sections of ErrorLog.txt, the dump and the reporter's start; CrashPath.cpp runs them.
#include "CrashReport.h"

#include "CrashFolder.h"
#include "ContextRegisters.h"
#include "CrashTrace.h"
#include "KeptCrash.h"
#include "LoadedImages.h"
#include "ModuleList.h"
#include "MsvcExceptionNote.h"
#include "NtFiles.h"
#include "ReportInputs.h"
#include "ReporterProcess.h"
#include "ReportOutput.h"
#include "ReportSteps.h"
#include "ReportWords.h"
#include "SehGuard.h"
#include "StackSection.h"
#include "SystemSection.h"

#include <dbghelp.h>

namespace {

const int kAccessLineSize = 2000;
const int kMsvcNoteSize = 512;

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
// ExceptionInformation[0] of an access violation: 0 a read, 8 an instruction fetch (DEP,
// or a call to an address with nothing there); any other value has always read as a write.
const ULONG_PTR kAccessRead = 0;
const ULONG_PTR kAccessExecute = 8;

// Selectors are 16-bit. Wine's RaiseException stores them with 16-bit moves, so for a
// program's own raise the upper halves of those context fields hold whatever the stack held.
DWORD Selector(DWORD dwSegment)
{
    return dwSegment & 0xFFFF;
}

LPCSTR AccessVerb(ULONG_PTR nAccess)
{
    if (nAccess == kAccessRead)
        return "Read from";
    return nAccess == kAccessExecute ? "Execute at" : "Write to";
}

// The register block: three a line, each label padded to its column's width.
struct RegisterCell {
    LPCSTR pszLabel;
    ULONGLONG nValue;
    int nDigits;
};
const int kRegisterColumns = 3;

#ifdef _WIN64
const char kInstructionPointerName[] = "RIP";
const int kRegisterRows = 8;

int ReadRegisterCells(const CONTEXT* p, RegisterCell* pCells)
{
    const RegisterCell cells[] = {
        {"RAX:    ", p->Rax, 16},   {"RBX: ", p->Rbx, 16}, {"RCX:   ", p->Rcx, 16},
        {"RDX:    ", p->Rdx, 16},   {"RSI: ", p->Rsi, 16}, {"RDI:   ", p->Rdi, 16},
        {"R8:     ", p->R8, 16},    {"R9:  ", p->R9, 16},  {"R10:   ", p->R10, 16},
        {"R11:    ", p->R11, 16},   {"R12: ", p->R12, 16}, {"R13:   ", p->R13, 16},
        {"R14:    ", p->R14, 16},   {"R15: ", p->R15, 16}, {"SegDs: ", Selector(p->SegDs), 4},
        {"RIP:    ", p->Rip, 16},   {"RBP: ", p->Rbp, 16}, {"SegCs: ", Selector(p->SegCs), 4},
        {"EFlags: ", p->EFlags, 8}, {"RSP: ", p->Rsp, 16}, {"SegSs: ", Selector(p->SegSs), 4},
        {"SegEs:  ", Selector(p->SegEs), 4}, {"SegFs: ", Selector(p->SegFs), 4}, {"SegGs: ", Selector(p->SegGs), 4},
    };
    const int nCells = sizeof(cells) / sizeof(cells[0]);
    for (int i = 0; i < nCells; ++i)
        pCells[i] = cells[i];
    return nCells;
}
#else
const char kInstructionPointerName[] = "EIP";
const int kRegisterRows = 4;

int ReadRegisterCells(const CONTEXT* p, RegisterCell* pCells)
{
    const RegisterCell cells[] = {
        {"EDI:    ", p->Edi, 8},    {"ESI: ", p->Esi, 8}, {"EAX:   ", p->Eax, 8},
        {"EBX:    ", p->Ebx, 8},    {"ECX: ", p->Ecx, 8}, {"EDX:   ", p->Edx, 8},
        {"EIP:    ", p->Eip, 8},    {"EBP: ", p->Ebp, 8}, {"SegCs: ", Selector(p->SegCs), 8},
        {"EFlags: ", p->EFlags, 8}, {"ESP: ", p->Esp, 8}, {"SegSs: ", Selector(p->SegSs), 8},
    };
    const int nCells = sizeof(cells) / sizeof(cells[0]);
    for (int i = 0; i < nCells; ++i)
        pCells[i] = cells[i];
    return nCells;
}
#endif

// The open report, for a fault inside the report itself: what it holds so far is kept.
HANDLE g_hOpenReport = INVALID_HANDLE_VALUE;

// The file name, extension included, of the module whose allocation holds the address.
void GetFaultingModuleName(ULONG_PTR dwAddress, LPSTR pszModuleName)
{
    lstrcpyA(pszModuleName, "Unknown");
    MEMORY_BASIC_INFORMATION memory;
    if (VirtualQuery(reinterpret_cast<LPCVOID>(dwAddress), &memory, sizeof(memory)) == 0)
        return;
    // A null AllocationBase names the executable, as a null module handle does. The
    // loader's base name, not the path's last part: a long path would be cut.
    char szModuleName[kInputPathSize];
    if (CopyLoadedImageBaseName(memory.AllocationBase, szModuleName, kInputPathSize) == 0)
        return;
    lstrcpyA(pszModuleName, szModuleName);
}

void WriteCodeBytes(HANDLE hReportFile, ULONG_PTR dwEip)
{
    ReportPrintf(hReportFile, "\r\nBytes at CS:%s:\r\n", kInstructionPointerName);
    const BYTE* pCode = reinterpret_cast<const BYTE*>(dwEip);
    for (int i = 0; i < 16; ++i) {
        SehTryExcept(
            [&] { ReportPrintf(hReportFile, "%02x ", pCode[i]); },
            SehAcceptAll,
            [&] { ReportPrintf(hReportFile, "?? "); });
    }
}

// The note of a throw by MSVC-built code, which reaches the report as a plain exception.
// A frame of its own, so that no other report's stack holds its buffers.
__attribute__((noinline)) void WriteMsvcExceptionNote(HANDLE hReportFile, const EXCEPTION_RECORD* pRecord)
{
    char szNote[kMsvcNoteSize];
    FormatMsvcExceptionNote(pRecord, szNote, kMsvcNoteSize);
    if (szNote[0] != '\0')
        ReportPrintf(hReportFile, "%s\r\n", szNote);
}

// Pendrel below the temporary folder and Crash below it. A crash folder that does not
// fit was not gathered; the report's path then fails.
void MakeCrashFolders(const ReportInputs* pInputs)
{
    EnsureFolderNt(pInputs->wszCrashFolder);
    EnsureFolderNt(pInputs->wszCrashSubfolder);
}

void WriteReportSections(HANDLE hReportFile, EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation,
                         const FaultOrigin& origin)
{
    const EXCEPTION_RECORD* pRecord = pExceptionPointers->ExceptionRecord;
    const CONTEXT* pContext = pExceptionPointers->ContextRecord;

    char szModuleName[kInputPathSize];
    GetFaultingModuleName(InstructionPointer(pContext), szModuleName);

    char szFaultAddress[kWordTextSize];
    FormatWord(InstructionPointer(pContext), szFaultAddress);
    ReportPrintf(hReportFile, "%s caused %s (0x%08x) \r\nin module %s at %04x:%s.\r\n\r\n",
                 GetReportInputs()->szProgramName, DescribeException(pRecord->ExceptionCode),
                 pRecord->ExceptionCode, szModuleName, Selector(pContext->SegCs), szFaultAddress);
    ReportPrintf(hReportFile, "Exception handler called in %s.\r\n", pszLocation);
    if (origin.pszNote != NULL)
        ReportPrintf(hReportFile, "%s\r\n", origin.pszNote);
    else
        WriteMsvcExceptionNote(hReportFile, pRecord);

    WriteSystemSection(hReportFile);

    if (pRecord->ExceptionCode == kAccessViolation && pRecord->NumberParameters >= 2) {
        char szAccessLine[kAccessLineSize];
        char szLocation[kWordTextSize];
        FormatWord(pRecord->ExceptionInformation[1], szLocation);
        wsprintfA(szAccessLine, "%s location %s caused an access violation.\r\n",
                  AccessVerb(pRecord->ExceptionInformation[0]), szLocation);
        ReportPrintf(hReportFile, "%s", szAccessLine);
    }

    WriteRegisterSection(hReportFile, pContext);
    WriteCodeBytes(hReportFile, InstructionPointer(pContext));

    WriteStackRange(hReportFile, reinterpret_cast<const ULONG_PTR*>(StackPointer(pContext)), origin.nStackBase);
    WriteModuleList(hReportFile);

    ReportPrintf(hReportFile, "\r\n");
    ReportPrintf(hReportFile, kReportEndFormat, kCrashSubfolderName, kReportFileName);
    ReportPrintf(hReportFile, "\r\n");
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
    RegisterCell cells[kRegisterRows * kRegisterColumns];
    int nCells = ReadRegisterCells(pContext, cells);
    for (int i = 0; i < nCells; ++i) {
        char szValue[kWordTextSize];
        FormatHexDigits(cells[i].nValue, cells[i].nDigits, szValue);
        ReportPrintf(hReportFile, "%s0x%s", cells[i].pszLabel, szValue);
        ReportPrintf(hReportFile, i % kRegisterColumns == kRegisterColumns - 1 ? "\r\n" : "  ");
    }
}

void WriteMiniDump(HANDLE hDumpFile, EXCEPTION_POINTERS* pExceptionPointers)
{
    TraceCrashPath("Brakmoor: Writing minidump.\r\n");
    MINIDUMP_EXCEPTION_INFORMATION exception;
    exception.ThreadId = GetCurrentThreadId();
    exception.ExceptionPointers = pExceptionPointers;
    exception.ClientPointers = FALSE;  // the pointers lie in this very process
    MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), hDumpFile, MiniDumpNormal, &exception,
                      NULL, NULL);
}

BOOL WriteTextReport(EXCEPTION_POINTERS* pExceptionPointers, LPCSTR pszLocation, const FaultOrigin& origin)
{
    const ReportInputs* pInputs = GetReportInputs();
    MakeCrashFolders(pInputs);
    PrepareKeptCrash();
    HANDLE hReportFile = CreateCrashFileNt(pInputs->wszReportPath);
    if (hReportFile == INVALID_HANDLE_VALUE)
        return FALSE;
    KeepCrashFile(hReportFile, kReportFileName);
    g_hOpenReport = hReportFile;
    WriteReportSections(hReportFile, pExceptionPointers, pszLocation, origin);
    ReportFlush(hReportFile);
    g_hOpenReport = INVALID_HANDLE_VALUE;
    CloseHandle(hReportFile);
    TraceCrashPath("Brakmoor: Log file created.\n");
    return TRUE;
}

void KeepTextReportWritten()
{
    HANDLE hReportFile = g_hOpenReport;
    g_hOpenReport = INVALID_HANDLE_VALUE;
    if (hReportFile != INVALID_HANDLE_VALUE)
        ReportFlush(hReportFile);
}

void StartReporter()
{
    const ReportInputs* pInputs = GetReportInputs();
    // The watch thread may start it for a dump that did not end while the faulting
    // thread still could: one start at most.
    static LONG s_bStarted;
    if (!pInputs->bReporterKnown || InterlockedExchange(&s_bStarted, 1) != 0)
        return;
    // The prepared process first: CreateProcessW waits for a held heap or PEB lock and
    // fails on an overwritten heap. It stays for a platform without the prepared way.
    if (StartPreparedReporter())
        return;
    // CreateProcessW may write into the command line. Static: it is as long as the
    // platform allows, and there is one start.
    static WCHAR s_wszCommandLine[kInputLongestSize];
    lstrcpynW(s_wszCommandLine, pInputs->wszReporterCommandLine, kInputLongestSize);

    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof(process));
    if (CreateProcessW(pInputs->wszReporterApplication, s_wszCommandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup,
                       &process)) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
}
