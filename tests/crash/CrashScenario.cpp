#include "CrashScenario.h"

#include "TestFiles.h"

#include <dbghelp.h>

#include <stdio.h>

#include <utility>

using namespace testsupport;

namespace {

const DWORD kRunTimeoutMs = 60000;

}  // namespace

CrashScenario::CrashScenario(CrashScenario&& other) noexcept
    : root(std::move(other.root)),
      appDir(std::move(other.appDir)),
      tempDir(std::move(other.tempDir)),
      hostPath(std::move(other.hostPath)),
      stubPath(std::move(other.stubPath))
{
    // A moved-from string may still hold its text, so the root is cleared by hand. Otherwise the
    // destructor of the old object would remove the folder that the new one still uses.
    other.root.clear();
}

CrashScenario::~CrashScenario()
{
    if (!root.empty())
        RemoveFolderTree(root);
}

CrashScenario MakeCrashScenario(const std::string& tag, const std::string& appSubPath, const std::string& hostName,
                                const std::string& tempDir, const std::string& hostProgram)
{
    CrashScenario scenario;
    scenario.root = MakeFreshFolder(tag);
    scenario.appDir = scenario.root + "\\" + appSubPath;
    // An empty tempDir becomes "tmp" below the root and is created here. A folder given by the
    // caller is used as it stands and is not created.
    scenario.tempDir = tempDir.empty() ? scenario.root + "\\tmp" : tempDir;
    CreateFolderPath(scenario.appDir);
    if (tempDir.empty())
        CreateFolderPath(scenario.tempDir);
    scenario.hostPath = CopyProgram(ProgramPath(hostProgram), scenario.appDir, hostName);
    scenario.stubPath = CopyProgram(ProgramPath("RecordingStub.exe"), scenario.appDir, "Tolvane.exe");
    return scenario;
}

std::string CrashScenario::Report() const { return ReadWholeFile(ReportPath()); }

std::string CrashScenario::StubRecord() const { return ReadWholeFile(stubPath + ".cmdline"); }

std::string CrashScenario::Events() const { return ReadWholeFile(hostPath + ".events"); }

bool CrashScenario::ReadFaultRecord(ULONG_PTR* pEip, std::string* pCodeBytes) const
{
    bool bFound = false;
    std::vector<std::string> lines = SplitLines(ReadWholeFile(hostPath + ".fault", &bFound));
    if (!bFound || lines.size() != 2)
        return false;
    *pEip = static_cast<ULONG_PTR>(strtoull(lines[0].c_str(), NULL, 16));
    *pCodeBytes = lines[1];
    return true;
}

CrashScenario::ThreadRecord CrashScenario::ReadThreadRecord() const
{
    ThreadRecord record;
    std::vector<std::string> lines = SplitLines(ReadWholeFile(hostPath + ".thread"));
    unsigned long long nAllocationBase = 0;
    unsigned long long nStackBase = 0;
    if (lines.size() == 1 && sscanf(lines[0].c_str(), "%lu %llx %llx", &record.dwThreadId, &nAllocationBase,
                                    &nStackBase) == 3) {
        record.dwStackAllocationBase = static_cast<ULONG_PTR>(nAllocationBase);
        record.dwStackBase = static_cast<ULONG_PTR>(nStackBase);
        record.bRead = true;
    }
    return record;
}

RunResult CrashScenario::Run(const std::string& fault) const
{
    return Run(fault, kRunTimeoutMs);
}

RunResult CrashScenario::Run(const std::string& fault, DWORD dwTimeoutMs) const
{
    RunOptions options;
    options.tempFolder = tempDir;
    options.timeoutMs = dwTimeoutMs;
    options.waitForDescendants = true;
    return RunProgram(hostPath, fault, options);
}

RunResult CrashScenario::RunUnderDebugger(const std::string& fault, std::vector<std::string>* pLines) const
{
    std::string output = root + "\\debugger.txt";
    RunOptions options;
    options.tempFolder = tempDir;
    options.timeoutMs = kRunTimeoutMs;
    options.waitForDescendants = true;
    RunResult result = RunProgram(ProgramPath("DebuggerHarness.exe"),
                                  "\"" + output + "\" \"" + hostPath + "\" " + fault, options);
    *pLines = SplitLines(ReadWholeFile(output));
    return result;
}

std::string Hex8(DWORD dwValue)
{
    char szText[16];
    wsprintfA(szText, "%08x", dwValue);
    return szText;
}

std::string HexWord(ULONG_PTR nValue)
{
    char szText[24];
    snprintf(szText, sizeof(szText), "%0*llx", static_cast<int>(2 * sizeof(ULONG_PTR)),
             static_cast<unsigned long long>(nValue));
    return szText;
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        // A line shorter than the prefix does not match; an empty prefix matches each line.
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    }
    return found;
}

DumpException ReadDumpException(const std::string& dumpPath)
{
    DumpException result;
    std::string dump = ReadWholeFile(dumpPath);
    if (dump.empty())
        return result;
    PMINIDUMP_DIRECTORY pDirectory = NULL;
    void* pStream = NULL;
    ULONG nStreamSize = 0;
    if (!MiniDumpReadDumpStream(&dump[0], ExceptionStream, &pDirectory, &pStream, &nStreamSize) ||
        nStreamSize < sizeof(MINIDUMP_EXCEPTION_STREAM))
        return result;
    const MINIDUMP_EXCEPTION_STREAM* pException = static_cast<const MINIDUMP_EXCEPTION_STREAM*>(pStream);
    result.dwThreadId = pException->ThreadId;
    result.dwCode = pException->ExceptionRecord.ExceptionCode;
    result.dwAddress = static_cast<ULONG_PTR>(pException->ExceptionRecord.ExceptionAddress);
    result.nParameters = pException->ExceptionRecord.NumberParameters;
    for (DWORD i = 0; i < 2 && i < result.nParameters; ++i)
        result.parameters[i] = DWORD(pException->ExceptionRecord.ExceptionInformation[i]);
    const MINIDUMP_LOCATION_DESCRIPTOR& location = pException->ThreadContext;
    if (location.Rva + location.DataSize > dump.size())
        return result;
    memcpy(&result.context, &dump[location.Rva],
           location.DataSize < sizeof(CONTEXT) ? location.DataSize : sizeof(CONTEXT));
    result.bRead = true;
    return result;
}
