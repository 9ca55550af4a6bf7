// The platform's dump beside the library's own, for the same fault: how long each takes
// and how large it is. The fault is a real one, taken in a guard's filter; both dumps are
// written of this process afterwards, each into a file of its own in the temporary folder:
//
//   DumpBench.exe [RUNS]    RUNS of each (default 15); prints medians
//
// The platform's dump is written as the crash path writes it: MiniDumpWriteDump, then the
// mending that gives it its CodeView records and a memory list without repeats.
#include "BenchFigures.h"
#include "DumpArena.h"
#include "DumpMending.h"
#include "OwnDump.h"
#include "SehGuard.h"

#include "FaultInstructions.h"

#include <dbghelp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

EXCEPTION_RECORD g_record;
CONTEXT g_context;
EXCEPTION_POINTERS g_pointers = {&g_record, &g_context};

void TakeFault()
{
    SehTryExcept([] { WriteThroughPointer(NULL); },
                 [](EXCEPTION_POINTERS* pPointers) {
                     g_record = *pPointers->ExceptionRecord;
                     g_context = *pPointers->ContextRecord;
                     return EXCEPTION_EXECUTE_HANDLER;
                 },
                 [] {});
}

HANDLE CreateDump(const std::string& path)
{
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
}

DWORD SizeOf(HANDLE hFile)
{
    return GetFileSize(hFile, NULL);
}

bool WritePlatformDump(HANDLE hFile)
{
    MINIDUMP_EXCEPTION_INFORMATION exception = {GetCurrentThreadId(), &g_pointers, FALSE};
    if (!MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), hFile, MiniDumpNormal, &exception, NULL,
                           NULL))
        return false;
    return MendPlatformDump(hFile, GetCurrentThreadId(), &g_context) != FALSE;
}

bool WriteOwn(HANDLE hFile)
{
    return WriteOwnDump(hFile, &g_pointers, GetCurrentThreadId()) != FALSE;
}

struct Column {
    const char* pszName;
    bool (*pfnWrite)(HANDLE);
    std::vector<double> times;
    std::vector<double> sizes;
};

}  // namespace

int main(int argc, char** argv)
{
    int nRuns = argc > 1 ? atoi(argv[1]) : 15;
    if (nRuns <= 0)
        nRuns = 15;
    ReserveDumpArena();
    PrepareOwnDump();
    TakeFault();
    char szTemp[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    std::string path = std::string(szTemp) + "DumpBench-" + std::to_string(GetCurrentProcessId()) + ".dmp";
    Column columns[] = {{"platform's dump, mended", WritePlatformDump, {}, {}},
                        {"own dump", WriteOwn, {}, {}}};
    for (int i = 0; i < nRuns; ++i) {
        for (Column& column : columns) {
            HANDLE hFile = CreateDump(path);
            if (hFile == INVALID_HANDLE_VALUE) {
                printf("DumpBench: %s can't be created\n", path.c_str());
                return 1;
            }
            LONGLONG nStart = Now();
            bool bWritten = column.pfnWrite(hFile);
            LONGLONG nEnd = Now();
            if (bWritten) {
                column.times.push_back(Milliseconds(nEnd - nStart));
                column.sizes.push_back(SizeOf(hFile) / 1024.0);
            }
            CloseHandle(hFile);
        }
    }
    DeleteFileA(path.c_str());
    printf("Dumps of one fault: one fault of this process taken in a guard's filter, then the platform's dump "
           "(with the crash path's mending) and the own dump of it in turn, %d times each, each into a file of its own; "
           "medians of the time to write and of the size\n",
           nRuns);
    for (const Column& column : columns) {
        printf("  %-26s %9.1f ms %9.0f KiB  (%u of %d written)\n", column.pszName, Median(column.times),
               Median(column.sizes), static_cast<unsigned>(column.times.size()), nRuns);
    }
    return 0;
}
