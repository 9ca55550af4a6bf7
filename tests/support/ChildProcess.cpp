/*
 * Builds a command line and an environment block, starts the program and waits for it within a
 * time limit. When descendants count too, the child is put in a job object before its first
 * instruction runs, and the wait goes on until the job has no active process. The steps before the
 * start have a fixed order: desktop window, job, suspended process, assignment, resume.
 */
#include "ChildProcess.h"

#include <vector>

namespace testsupport {
namespace {

// The "=" is part of the comparison, so "TMPDIR=..." is not taken for TMP: its fourth character is
// "D". Case is ignored because Windows ignores it in variable names.
bool IsTempVariable(const char* pszEntry)
{
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, pszEntry, 4, "TMP=", 4) == CSTR_EQUAL ||
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, pszEntry, 5, "TEMP=", 5) == CSTR_EQUAL;
}

// Owns one kernel handle.
class Handle {
public:
    explicit Handle(HANDLE h = NULL) : m_h(h) {}
    ~Handle() { if (m_h) CloseHandle(m_h); }
    // A copy would close the same handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_h; }
private:
    HANDLE m_h;
};

// A failed query counts as empty, so that RunProgram's polling loop ends and does not run to its
// time limit.
bool JobIsEmpty(HANDLE hJob)
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    if (!QueryInformationJobObject(hJob, JobObjectBasicAccountingInformation, &info, sizeof(info), NULL))
        return true;
    return info.ActiveProcesses == 0;
}

// Wine starts its desktop process (explorer.exe) when a process first needs windows,
// and that process would join our job and keep it busy for as long as it lives. A window
// of the test's own, kept to the end, starts the desktop outside the job first.
void EnsureDesktopOutsideJob()
{
    static HWND s_hWnd;
    if (!s_hWnd)
        s_hWnd = CreateWindowA("STATIC", "test support", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
}

}  // namespace

std::string EnvironmentWithTempFolder(const std::string& tempFolder)
{
    std::string block;
    char* pszStrings = GetEnvironmentStringsA();
    // The block is a row of null-terminated strings closed by an empty one. The + 1 steps over
    // each terminator, and append copies it along with the text.
    for (const char* p = pszStrings; *p; p += lstrlenA(p) + 1) {
        if (!IsTempVariable(p))
            block.append(p, lstrlenA(p) + 1);
    }
    FreeEnvironmentStringsA(pszStrings);
    block += "TMP=" + tempFolder + '\0';
    block += "TEMP=" + tempFolder + '\0';
    // This extra null ends the block: "...TMP=Z:\t", null, "TEMP=Z:\t", null, null.
    block += '\0';
    return block;
}

RunResult RunProgram(const std::string& program, const std::string& arguments, const RunOptions& options)
{
    RunResult result;
    std::string commandLine = "\"" + program + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    // CreateProcess wants a command line that it may write to, hence the copy with its own
    // terminator.
    std::vector<char> commandBuffer(commandLine.begin(), commandLine.end());
    commandBuffer.push_back('\0');

    std::string environment;
    if (!options.tempFolder.empty())
        environment = EnvironmentWithTempFolder(options.tempFolder);

    if (options.waitForDescendants)
        EnsureDesktopOutsideJob();
    Handle job(options.waitForDescendants ? CreateJobObjectA(NULL, NULL) : NULL);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // Suspended, because a child that ran at once could start a process of its own before it
    // belonged to the job, and that process would not be counted.
    DWORD flags = options.creationFlags | (job.get() ? CREATE_SUSPENDED : 0);
    if (!CreateProcessA(program.c_str(), commandBuffer.data(), NULL, NULL, FALSE, flags,
                        environment.empty() ? NULL : const_cast<char*>(environment.data()),
                        options.currentDirectory.empty() ? NULL : options.currentDirectory.c_str(),
                        &startup, &process))
        return result;
    result.started = true;
    result.processId = process.dwProcessId;
    result.threadId = process.dwThreadId;
    Handle hProcess(process.hProcess);
    Handle hThread(process.hThread);
    if (job.get()) {
        AssignProcessToJobObject(job.get(), hProcess.get());
        ResumeThread(hThread.get());
    }

    if (WaitForSingleObject(hProcess.get(), options.timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(hProcess.get(), 0xDEAD);
        // Termination is asynchronous; this gives the process up to five seconds to be gone before
        // the caller goes on.
        WaitForSingleObject(hProcess.get(), 5000);
        return result;
    }
    GetExitCodeProcess(hProcess.get(), &result.exitCode);
    result.finished = true;

    if (job.get()) {
        // The descendants get a time limit of their own. With 60000 ms the child may take a minute
        // and its descendants about another.
        DWORD waited = 0;
        while (!JobIsEmpty(job.get()) && waited < options.timeoutMs) {
            Sleep(20);
            waited += 20;
        }
        if (!JobIsEmpty(job.get())) {
            TerminateJobObject(job.get(), 0xDEAD);
            // The child itself did end, so exitCode keeps its real value even though finished is
            // false.
            result.finished = false;
        }
    }
    return result;
}

}  // namespace testsupport
