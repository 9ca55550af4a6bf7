// A small program on the guarded application entry whose InitInstance raises the fault
// named by the first word of its command line (see kFaults), and tells the tests what
// the report cannot show by itself (HostRecords.h). Further words of the command line
// set up the fault for the report's sections (see RaiseWithOptions).
#include "AllocationLog.h"
#include "CrashReport.h"
#include "ExceptionAttacher.h"
#include "FaultInstructions.h"
#include "HostCatches.h"
#include "HostDeaths.h"
#include "HostDumpStates.h"
#include "HostDumpStepFaults.h"
#include "HostDumpWaits.h"
#include "HostDumpWindows.h"
#include "HostMsvcThrows.h"
#include "HostRecords.h"
#include "HostReporterStart.h"
#include "HostStates.h"
#include "ReportWords.h"
#include "SehGuard.h"

#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const DWORD kCppExceptionCode = 0xE06D7363;
const DWORD kUnknownExceptionCode = 0xE0001234;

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

// Leaves a pattern in the stack below this frame, where the next call's locals will lie.
__attribute__((noinline)) DWORD DirtyTheStackBelow()
{
    volatile DWORD words[4096];
    for (int i = 0; i < 4096; ++i)
        words[i] = 0x00780078;
    return words[0];
}

// Wine's RaiseException stores the selectors with 16-bit moves into a context on its
// stack: their upper halves keep what the stack held there.
void FaultUnknownOnDirtyStack()
{
    static_cast<void>(DirtyTheStackBelow());
    RaiseException(kUnknownExceptionCode, 0, 0, NULL);
}

// A write through a null pointer at the bottom of a recursion nDepth calls deep: the
// same crash at any depth. The use after the call keeps each call a real one.
__attribute__((noinline)) int RecurseThenWrite(int nDepth)
{
    volatile char frame[16];
    frame[0] = static_cast<char>(nDepth);
    if (nDepth <= 1)
        WriteThroughPointer(NULL);
    else
        frame[1] = static_cast<char>(RecurseThenWrite(nDepth - 1));
    return frame[0] + frame[1];
}

int g_nRecursionDepth = 1;

void FaultInRecursion()
{
    RecurseThenWrite(g_nRecursionDepth);
}

// Access violations as a record may carry them: one parameter only, an execution (8),
// and an access kind the platform does not define.
void FaultAccessOneParameter()
{
    ULONG_PTR parameters[1] = {1};
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 1, parameters);
}

void FaultAccessExecute()
{
    ULONG_PTR parameters[2] = {8, 0x1234};
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 2, parameters);
}

void FaultAccessOtherKind()
{
    ULONG_PTR parameters[2] = {2, 0x5678};
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 2, parameters);
}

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

// The main window's object: after the fault it lives in a released frame, so it must
// see nothing more.
class CHostMainWnd : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_CLOSE)
            RecordEvent("WM_CLOSE reached the window object");
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The fault with a main window whose object lives in this frame and handles its
// messages, as the main dialog lives in InitInstance's.
void FaultWithMainWindow()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "CrashHostMain";
    RegisterClassA(&windowClass);
    HWND hWnd = CreateWindowExA(0, "CrashHostMain", "CrashHost", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL, NULL,
                                GetModuleHandleA(NULL), NULL);
    CHostMainWnd mainWnd;
    mainWnd.SubclassWindow(hWnd);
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

// The allocation log's own proof that it sees the writer's heap calls: one heap call
// of the program's code right after the first trace (run it with countheap).
void FaultAfterAHeapCallAtFirstTrace()
{
    AllocateOnceAtFirstTrace();
    FaultWrite();
}

// Options after the fault's name, for the tests of the report's sections:
//   load=PATH  loads that library before the fault
//   loadwide=PATH  the same through LoadLibraryW, for a path longer than MAX_PATH
//              ("\\?\..."); the fault "dllexport" calls its WriteThroughNullInDll
//   snapshot   writes "<own exe path>.modules" just before the fault: "<base> <path>" (base at the machine's width,
//              path) for each image of a Toolhelp snapshot
//   markers    raises the fault at the end of a chain of frames that each leave an
//              8-byte marker on the stack: "0002AAAA", "0002AAAB", "0002AAAC", "0001AAAA"
//   countheap  logs the heap calls made once the report has begun (AllocationLog.h)
//   depth=N    how deep "recurse" recurses before its fault
void (*g_pfnMarkedFault)();
const int kLongestWord = 1024;
HMODULE g_hWideLoaded;

void LoadWide(LPCSTR pszPath)
{
    WCHAR szWide[kLongestWord + 8];
    if (MultiByteToWideChar(CP_ACP, 0, pszPath, -1, szWide, kLongestWord + 8) > 0)
        g_hWideLoaded = LoadLibraryW(szWide);
}

void FaultInWideLoadedDll()
{
    typedef void (*FaultFn)();
    FaultFn pfnFault =
        g_hWideLoaded ? reinterpret_cast<FaultFn>(GetProcAddress(g_hWideLoaded, "WriteThroughNullInDll")) : NULL;
    if (pfnFault == NULL) {
        RecordEvent("the library was not loaded");
        return;
    }
    pfnFault();
}

void WriteModuleSnapshot()
{
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return;
    MODULEENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Module32First(hSnapshot, &entry); bMore; bMore = Module32Next(hSnapshot, &entry)) {
        char szBase[kWordTextSize];
        FormatWord(reinterpret_cast<ULONG_PTR>(entry.modBaseAddr), szBase);
        char szLine[MAX_PATH + 32];
        wsprintfA(szLine, "%s %s", szBase, entry.szExePath);
        AppendLine(".modules", szLine);
    }
    CloseHandle(hSnapshot);
}

// Stores a marker through a call the compiler can't see through, so the stores stay.
__attribute__((noinline)) void LeaveMarker(volatile char* pMarker, const char* pszText)
{
    for (int i = 0; i < 8; ++i)
        pMarker[i] = pszText[i];
}

// The markers of the frames from the outermost in, as the test application's crash
// chain leaves them.
const char* const kFrameMarkers[] = {"0002AAAA", "0002AAAB", "0002AAAC", "0001AAAA"};

// One frame per marker; each marks itself again after its call, so that no call
// becomes a jump and every frame stays on the stack.
__attribute__((noinline)) void MarkedFrame(int nFrame)
{
    volatile char marker[8];
    LeaveMarker(marker, kFrameMarkers[nFrame]);
    if (nFrame + 1 < static_cast<int>(sizeof(kFrameMarkers) / sizeof(kFrameMarkers[0])))
        MarkedFrame(nFrame + 1);
    else
        g_pfnMarkedFault();
    LeaveMarker(marker, kFrameMarkers[nFrame]);
}

// Applies the options that follow the fault's name and raises the fault.
void RaiseWithOptions(LPCSTR pszCommandLine, void (*pfnRaise)())
{
    bool bMarkers = false;
    bool bSnapshot = false;
    const char* p = pszCommandLine;
    while (*p) {
        while (*p == ' ')
            ++p;
        char szWord[kLongestWord + 8] = {};
        int n = 0;
        while (*p && *p != ' ' && n < kLongestWord + 6)
            szWord[n++] = *p++;
        if (strncmp(szWord, "load=", 5) == 0)
            LoadLibraryA(szWord + 5);
        else if (strncmp(szWord, "unload=", 7) == 0)
            FreeLibrary(LoadLibraryA(szWord + 7));
        else if (strncmp(szWord, "loadwide=", 9) == 0)
            LoadWide(szWord + 9);
        else if (strcmp(szWord, "markers") == 0)
            bMarkers = true;
        else if (strcmp(szWord, "snapshot") == 0)
            bSnapshot = true;
        else if (strcmp(szWord, "countheap") == 0)
            StartAllocationLog();
        else if (strncmp(szWord, "depth=", 6) == 0)
            g_nRecursionDepth = atoi(szWord + 6);
    }
    if (bSnapshot)
        WriteModuleSnapshot();
    if (!bMarkers) {
        pfnRaise();
        return;
    }
    g_pfnMarkedFault = pfnRaise;
    MarkedFrame(0);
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
    {"unknowndirty", FaultUnknownOnDirtyStack},
    {"recurse", FaultInRecursion},
    {"avone", FaultAccessOneParameter},
    {"avexec", FaultAccessExecute},
    {"avother", FaultAccessOtherKind},
    {"pageend", FaultAtPageEnd},
    {"window", FaultWithMainWindow},
    {"twice", FaultTwice},
    {"thread", DieInCreatedThread},
    {"threadcode", DieInCreatedThreadInCode},
    {"beginthreadex", DieInBeginThreadEx},
    {"throw", DieOfUncaughtException},
    {"throwint", DieOfUncaughtInt},
    {"throwthread", DieOfUncaughtInCreatedThread},
    {"stdthread", DieOfUncaughtInStdThread},
    {"abort", DieOfAbort},
    {"terminate", DieOfTerminate},
    {"purevirtual", DieOfPureVirtualCall},
    {"overflow", DieOfStackOverflow},
    {"heapoverrun", DieAfterHeapOverrun},
    {"concurrent", DieTwiceAtOnce},
    {"heapcall", FaultAfterAHeapCallAtFirstTrace},
    {"heaplock", FaultWithHeapLocked},
    {"allheapslock", FaultWithAllHeapsLocked},
    {"loaderlock", FaultInLoaderLock},
    {"peblock", FaultWithPebLocked},
    {"heapbroken", FaultOnBrokenProcessHeap},
    {"exitfault", FaultThenFaultAtExit},
    {"dumpfault", FaultWithDumpFaulting},
    {"reporterfault", FaultWithReporterStartFaulting},
    {"overflowdumpfault", OverflowWithDumpFaulting},
    {"dumphang", FaultWithDumpHanging},
    {"dumpslow", FaultWithDumpSlow},
    {"monitorstuck", FaultWithMonitorStuck},
    {"monitornotready", FaultWithMonitorNeverReady},
    {"textfault", FaultWithTextFaulting},
    {"texthang", FaultWithTextHanging},
    {"filterreplaced", FaultAfterFilterReplaced},
    {"filterremoved", FaultAfterFilterRemoved},
    {"crosssend", FaultInCrossThreadSend},
    {"wmcreate", FaultInCreateMessage},
    {"timerproc", FaultInTimerProc},
    {"chainsmashed", FaultWithChainSmashed},
    {"declinedreplaced", FaultDeclinedAfterFilterReplaced},
    {"filterfaults", FaultInFaultingFilter},
    {"filterchains", FaultInChainingFilter},
    {"filterterminates", FaultInTerminatingFilter},
    {"vectoredfaults", FaultInFaultingVectoredHandler},
    {"vectoredfaultsfirstmain", FaultInFirstFaultingVectoredHandlerOnMain},
    {"vectoredfaultsmain", FaultInLastFaultingVectoredHandlerOnMain},
    {"vectoredrepairsfirst", RepairInFirstVectoredHandler},
    {"vectoredrepairslast", RepairInLastVectoredHandler},
    {"filterrepairs", RepairInFilter},
    {"timerrepaired", RepairTimerProcInVectoredHandler},
    {"outermostown", HandleInOutermostOwnRecord},
    {"handledav", HandleAccessViolation},
    {"guardpage", HandleGuardPage},
    {"threadnaming", HandleThreadNaming},
    {"debugoutput", HandleDebugOutput},
    {"cppcaught", HandleCppException},
    {"outerframe", HandleInOuterFrame},
    {"dllinit", HandleFaultInDllInit},
    {"dllexport", FaultInWideLoadedDll},
    {"littlestack", FaultWithLittleStackLeft},
    {"spacegone", FaultWithAddressSpaceGone},
    {"space32mb", FaultWithAddressSpaceNearlyGone},
    {"dumpbusy", FaultWithDumpBusyForEver},
    {"manymodules", FaultWithManyModules},
    {"waitingalike", FaultWithThreadsWaitingAlike},
    {"dumphangwritten", FaultWithDumpHangingAfterWriting},
    {"msvcthrow", ThrowAsMsvcDoes},
    {"msvcwildinfo", ThrowAsMsvcWithThrowInfoUnreadable},
    {"msvcunterminated", ThrowAsMsvcWithNameUnterminated},
    {"msvccircle", ThrowAsMsvcWithAddressesInACircle},
    // The dump step's memory, its waits and its own faults.
    {"waitingwindows", FaultWithEveryWindowOfThreadsWaitingAlike},
    {"callwindows", FaultByCallWithEveryWindow},
    {"heaplockbrief", FaultWithHeapLockedBriefly},
    {"dumpsuspended", FaultWithDumpSuspended},
    {"mendfault", FaultWithMendingFaulting},
    {"owndumpfault", FaultWithOwnDumpFaulting},
    {"owndumpfaultstalled", FaultWithOwnDumpFaultingAfterStall},
    {"owndumpfaultstalledwriter", FaultWithOwnDumpFaultingAfterStallOnWriterThread},
    {"preparedrefused", FaultWithPreparedStartRefused},
};

class CCrashHostApp : public CWinApp
{
public:
    BOOL InitInstance() override
    {
        InitHostRecords();
        char szName[64] = {};
        sscanf(m_lpCmdLine ? m_lpCmdLine : "", "%63s", szName);
        const char* pszOptions = strstr(m_lpCmdLine ? m_lpCmdLine : "", szName) + strlen(szName);
        WriteOwnDumpTooWhenAsked(pszOptions);
        for (const FaultOption& option : kFaults) {
            if (szName[0] != '\0' && strcmp(option.pszName, szName) == 0)
                RaiseWithOptions(pszOptions, option.pfnRaise);
        }
        return FALSE;  // no such fault: a plain end with ExitInstance's result
    }

    int ExitInstance() override
    {
        RecordEvent("ExitInstance");
        FaultAtExitWhenArmed();
        return 3;
    }
};

// Faults before WinMain when the command line is "ctorfault".
struct ConstructorFault {
    ConstructorFault() { FaultInConstructorWhenAsked(); }
} g_constructorFault;

CCrashHostApp theApp;

// The runtime's exit runs static destructors; after a reported fault it must not run.
struct ExitWatch {
    ~ExitWatch() { RecordEvent("static destructor"); }
} g_exitWatch;

}  // namespace

// Counts the framework's termination; it has nothing else to do for this program.
void AFXAPI AfxWinTerm()
{
    RecordEvent("AfxWinTerm");
}
