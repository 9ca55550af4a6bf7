// What a send test needs around Tolvane: a copy of Tolvane.exe in a folder of its own with
// a Tolvane.ini beside it (or none), a temporary folder with a laid-out crash folder, and
// the window's sending part read back.
#pragma once

#include <windows.h>

#include <string>

#include "Collector.h"
#include "CrashFilePaths.h"
#include "ReporterWindow.h"

class SendingScene {
public:
    explicit SendingScene(const std::string& tag);
    ~SendingScene();
    SendingScene(const SendingScene&) = delete;
    SendingScene& operator=(const SendingScene&) = delete;

    // Tolvane.ini with "[Collector]", the Url= line and, when given, TimeoutSeconds= and
    // the further lines.
    bool WriteCollectorIni(const std::string& url, int nTimeoutSeconds = 0, const std::string& more = "") const;
    std::string IniPath() const { return m_folder + "\\Tolvane.ini"; }
    bool WriteIni(const std::string& text) const;

    // Lays out ErrorLog.txt and Crash.dmp; a null pointer leaves that file out.
    bool LayOut(const std::string* pReport, const std::string* pDump) const;

    // The laid-out report, a dump of kSlowDumpSize bytes and the ini for a send that the
    // collector (at a /slowfirst/ address) reads slowly: it takes many seconds.
    bool LayOutSlowSend(const std::string& url) const;

    // Starts the copy as the crash writer starts it.
    bool Start(ReporterWindow* pWindow) const;

    const std::string& Temp() const { return m_temp; }
    const std::string& Folder() const { return m_folder; }
    std::string ReportPath() const { return testsupport::ReportPathBelow(m_temp); }
    std::string DumpPath() const { return testsupport::DumpPathBelow(m_temp); }

private:
    std::string m_folder;  // Tolvane.exe and Tolvane.ini
    std::string m_temp;
};

// Waits until a send has ended (the button offers a send again, or says "Sent" or
// "Refused" when nothing is left to send) and returns the sentence on how it ended; "" when that did not
// happen in time.
std::string WaitForSendOutcome(const ReporterWindow& window, DWORD timeoutMs);

// The line that lists what Send report sends to 127.0.0.1: the two files of these sizes,
// prod and ver of the laid-out report, and what else is given ("gzipped" goes with the
// dump, the rest after ver, e.g. ", comments (5 bytes)").
std::string SendLine(size_t nReportSize, size_t nDumpSize, const std::string& extraFields = "",
                     bool bGzipped = false);

const size_t kSlowDumpSize = 8 * 1000 * 1000;

// Waits until a send has gone a little way (the progress bar at 20 of 1000 or more).
bool WaitUntilSendIsUnderWay(const ReporterWindow& window);

// The send button's text and the progress bar's position (0 to 1000).
std::string SendButtonText(const ReporterWindow& window);
int SendProgress(const ReporterWindow& window);

// Checks that the request is the whole upload form, its parts in order: prod, ver,
// upload_file_minidump (Crash.dmp, application/octet-stream) and upload_file_errorlog
// (ErrorLog.txt, text/plain), holding these values and files byte for byte.
void ExpectUploadForm(const ReceivedRequest& request, const std::string& product, const std::string& version,
                      const std::string& dump, const std::string& report);

// A laid-out report of TolvaneTest whose module list, with TolvaneTest.exe's entry, lies
// far behind the first 4 KB, with the lines given (which tell one crash from another)
// before its end marker; the dump is binary and holds every byte value, line ends and
// what looks like a form's boundary.
std::string LaidOutReport(const std::string& lines = "");
std::string LaidOutDump(size_t nSize);
