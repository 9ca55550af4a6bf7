// One run of the crash host in a folder of its own: the executable's directory with the
// host and a recording stub as Tolvane.exe, a temporary folder for TMP/TEMP, and readers
// for what the run left: the report, the dump's exception stream, the stub's record,
// the host's fault and event records, the debugger harness's lines.
#pragma once

#include "ChildProcess.h"
#include "CrashFilePaths.h"

#include <windows.h>

#include <string>
#include <vector>

struct CrashScenario {
    CrashScenario() = default;
    CrashScenario(CrashScenario&& other) noexcept;
    CrashScenario(const CrashScenario&) = delete;
    CrashScenario& operator=(const CrashScenario&) = delete;
    // Removes the fresh folder, also when a test ends early.
    ~CrashScenario();

    std::string root;      // the fresh folder
    std::string appDir;    // the executable's directory
    std::string tempDir;   // TMP and TEMP of the run
    std::string hostPath;  // appDir + "\\" + host file name
    std::string stubPath;  // appDir + "\\Tolvane.exe"

    std::string CrashFolder() const { return testsupport::CrashFolderBelow(tempDir); }
    std::string ReportPath() const { return testsupport::ReportPathBelow(tempDir); }
    std::string DumpPath() const { return testsupport::DumpPathBelow(tempDir); }
    std::string Report() const;
    // Every command line the stub was started with, each ended by "\r\n".
    std::string StubRecord() const;
    std::string Events() const;
    // The host's record of the thread that was about to fault.
    struct ThreadRecord {
        bool bRead = false;
        DWORD dwThreadId = 0;
        ULONG_PTR dwStackAllocationBase = 0;
        ULONG_PTR dwStackBase = 0;
    };
    ThreadRecord ReadThreadRecord() const;
    // The stub's record of one start as the writer makes it: "<dir>\Tolvane "<exe name>"".
    std::string ReporterStart(const std::string& exeName) const
    {
        return appDir + "\\Tolvane \"" + exeName + "\"\r\n";
    }
    // The instruction pointer and code-byte line that the host recorded before a fault at
    // a known place.
    bool ReadFaultRecord(ULONG_PTR* pEip, std::string* pCodeBytes) const;

    // Runs the host with the fault's name and waits for every process it starts.
    testsupport::RunResult Run(const std::string& fault) const;
    // The same, with a timeout of its own.
    testsupport::RunResult Run(const std::string& fault, DWORD dwTimeoutMs) const;
    // Runs it under the debugger harness; the harness's lines go to pLines.
    testsupport::RunResult RunUnderDebugger(const std::string& fault, std::vector<std::string>* pLines) const;
};

// Makes the folders and copies the programs. appSubPath is the executable's directory
// below the fresh folder; hostName the copy's file name; tempDir, when not empty,
// replaces the default temporary folder; hostProgram the built host that is copied.
CrashScenario MakeCrashScenario(const std::string& tag, const std::string& appSubPath = "app",
                                const std::string& hostName = "CrashHost.exe",
                                const std::string& tempDir = std::string(),
                                const std::string& hostProgram = "CrashHost.exe");

// Eight lower-case hex digits, as the report writes its numbers.
std::string Hex8(DWORD dwValue);
// An address at the machine's width, as the report writes it: eight digits on x86,
// sixteen on x64.
std::string HexWord(ULONG_PTR nValue);

// The lines of the harness output that begin with the prefix ("trace ", "exception ").
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix);

// The exception stream of a minidump, read back with MiniDumpReadDumpStream.
struct DumpException {
    bool bRead = false;
    DWORD dwThreadId = 0;
    DWORD dwCode = 0;
    ULONG_PTR dwAddress = 0;
    DWORD nParameters = 0;
    DWORD parameters[2] = {};
    CONTEXT context = {};
};
DumpException ReadDumpException(const std::string& dumpPath);
