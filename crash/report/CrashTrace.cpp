#include "CrashTrace.h"

namespace {

// Each of the two waits of a trace; a monitor that answers takes far less.
const DWORD kMonitorWaitMs = 100;
const DWORD kMonitorBufferSize = 4096;

// Wide names: the A forms convert the name on the heap.
const WCHAR kMutexName[] = L"DBWinMutex";
const WCHAR kBufferName[] = L"DBWIN_BUFFER";
const WCHAR kBufferReadyName[] = L"DBWIN_BUFFER_READY";
const WCHAR kDataReadyName[] = L"DBWIN_DATA_READY";

// The monitor's buffer: the sending process's id, then the text with its zero.
struct MonitorBuffer {
    DWORD dwProcessId;
    char szText[kMonitorBufferSize - sizeof(DWORD)];
};

HANDLE g_hMutex;
HANDLE g_hBufferReady;
HANDLE g_hDataReady;
MonitorBuffer* g_pBuffer;
LONG g_bMonitorStuck;

void OpenMonitorObjects()
{
    if (g_hMutex == NULL)
        g_hMutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kMutexName);
    if (g_hBufferReady == NULL)
        g_hBufferReady = OpenEventW(SYNCHRONIZE, FALSE, kBufferReadyName);
    if (g_hDataReady == NULL)
        g_hDataReady = OpenEventW(EVENT_MODIFY_STATE, FALSE, kDataReadyName);
    if (g_pBuffer == NULL) {
        HANDLE hMapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, kBufferName);
        if (hMapping != NULL) {
            g_pBuffer = static_cast<MonitorBuffer*>(MapViewOfFile(hMapping, FILE_MAP_WRITE, 0, 0, 0));
            CloseHandle(hMapping);
        }
    }
}

BOOL Waited(HANDLE hObject)
{
    DWORD dwWait = WaitForSingleObject(hObject, kMonitorWaitMs);
    return dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
}

// The mutex keeps two senders from sharing the buffer; the monitor sets BUFFER_READY
// once it has taken the last text, and learns of the next one from DATA_READY.
// A monitor may run before any sender made the mutex; then there is none to take.
void SendToMonitor(LPCSTR pszText)
{
    if (g_hMutex != NULL && !Waited(g_hMutex)) {
        InterlockedExchange(&g_bMonitorStuck, 1);
        return;
    }
    if (Waited(g_hBufferReady)) {
        g_pBuffer->dwProcessId = GetCurrentProcessId();
        lstrcpynA(g_pBuffer->szText, pszText, sizeof(g_pBuffer->szText));
        SetEvent(g_hDataReady);
    } else {
        InterlockedExchange(&g_bMonitorStuck, 1);
    }
    if (g_hMutex != NULL)
        ReleaseMutex(g_hMutex);
}

}  // namespace

void PrepareCrashTrace()
{
    // When no monitor runs yet, the opens still make the first use of the named-object
    // calls, and the fault tries again.
    OpenMonitorObjects();
}

void TraceCrashPath(LPCSTR pszText)
{
    if (IsDebuggerPresent()) {
        OutputDebugStringA(pszText);
        return;
    }
    if (g_bMonitorStuck)
        return;
    OpenMonitorObjects();
    if (g_hBufferReady != NULL && g_hDataReady != NULL && g_pBuffer != NULL) {
        SendToMonitor(pszText);
        return;
    }
    // No monitor listens, so the platform's call waits for none; it still goes out, as
    // before, for whatever watches the call itself. A mutex that a sender holds for
    // ever is not waited for without bound: this thread has it first.
    if (g_hMutex == NULL) {
        OutputDebugStringA(pszText);
        return;
    }
    if (!Waited(g_hMutex)) {
        InterlockedExchange(&g_bMonitorStuck, 1);
        return;
    }
    OutputDebugStringA(pszText);
    ReleaseMutex(g_hMutex);
}
