#include "SendingScene.h"

#include "CrashFilePaths.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "TolvaneIds.h"

// m_temp is built from m_folder, so m_folder must stay declared first in the class. The crash
// folder is made here because LayOut writes straight into it.
SendingScene::SendingScene(const std::string& tag)
    : m_folder(testsupport::MakeFreshFolder(tag)), m_temp(m_folder + "\\tmp")
{
    testsupport::CreateFolderPath(testsupport::CrashFolderBelow(m_temp));
    testsupport::CopyProgram(testsupport::ProgramPath("Tolvane.exe"), m_folder, "Tolvane.exe");
}

SendingScene::~SendingScene()
{
    testsupport::RemoveFolderTree(m_folder);
}

bool SendingScene::WriteCollectorIni(const std::string& url, int nTimeoutSeconds, const std::string& more) const
{
    std::string text = "[Collector]\r\nUrl=" + url + "\r\n";
    // Zero or less leaves the line out of the ini altogether.
    if (nTimeoutSeconds > 0)
        text += "TimeoutSeconds=" + std::to_string(nTimeoutSeconds) + "\r\n";
    // The further lines follow directly, so they still fall under [Collector] unless they open a
    // section of their own.
    return WriteIni(text + more);
}

bool SendingScene::WriteIni(const std::string& text) const
{
    return testsupport::WriteWholeFile(m_folder + "\\Tolvane.ini", text);
}

bool SendingScene::LayOut(const std::string* pReport, const std::string* pDump) const
{
    // A file that is left out is not deleted: one from an earlier LayOut stays. With two null
    // pointers nothing is written and the result is true. A failed report write skips the dump.
    return (!pReport || testsupport::WriteWholeFile(ReportPath(), *pReport))
           && (!pDump || testsupport::WriteWholeFile(DumpPath(), *pDump));
}

bool SendingScene::LayOutSlowSend(const std::string& url) const
{
    const std::string report = LaidOutReport();
    const std::string dump = LaidOutDump(kSlowDumpSize);
    return LayOut(&report, &dump) && WriteCollectorIni(url);
}

bool SendingScene::Start(ReporterWindow* pWindow) const
{
    std::string program = m_folder + "\\Tolvane.exe";
    // The command line names the program without quotes and without ".exe", while the first
    // argument gives the full file name to start. Temporary files go to m_temp, the same folder
    // that LayOut writes below.
    return pWindow->StartWithCommandLine(program, m_folder + "\\Tolvane \"TolvaneTest.exe\"", m_temp);
}

std::string SendButtonText(const ReporterWindow& window)
{
    return window.Text(IDC_SEND);
}

int SendProgress(const ReporterWindow& window)
{
    // The message carries no pointers and its answer is a plain number, so it works on a window of
    // another process.
    return static_cast<int>(SendDlgItemMessageA(window.Window(), IDC_SEND_PROGRESS, PBM_GETPOS, 0, 0));
}

bool WaitUntilSendIsUnderWay(const ReporterWindow& window)
{
    // Subtracting the unsigned tick counts gives the right elapsed time even when GetTickCount
    // wraps to zero in between. The wait is 30 seconds at most.
    for (DWORD dwStart = GetTickCount(); GetTickCount() - dwStart < 30000; Sleep(20)) {
        if (SendProgress(window) >= 20)
            return true;
    }
    return false;
}

std::string WaitForSendOutcome(const ReporterWindow& window, DWORD timeoutMs)
{
    for (DWORD dwStart = GetTickCount();; Sleep(20)) {
        std::string button = SendButtonText(window);
        if ((button == "&Send report" && window.IsEnabled(IDC_SEND)) || button == "Sent" || button == "Refused")
            return window.Text(IDC_SEND_OUTCOME);
        if (GetTickCount() - dwStart > timeoutMs)
            return std::string();
    }
}

std::string SendLine(size_t nReportSize, size_t nDumpSize, const std::string& extraFields, bool bGzipped)
{
    // Sizes 10 and 20 with gzip give "ErrorLog.txt (10 bytes), Crash.dmp (20 bytes, gzipped), prod
    // TolvaneTest, ver 1.4.0.1.". The dump size is the plain one even when gzipped.
    return "Send report sends to 127.0.0.1: ErrorLog.txt (" + std::to_string(nReportSize) + " bytes), Crash.dmp (" +
           std::to_string(nDumpSize) + " bytes" + (bGzipped ? ", gzipped" : "") + "), prod TolvaneTest, ver 1.4.0.1" +
           extraFields + ".";
}

std::string LaidOutReport(const std::string& lines)
{
    std::string report = "TolvaneTest caused an Access Violation (0xc0000005) \r\n"
                         "in module TolvaneTest.exe at 0023:00401a2c.\r\n\r\n"
                         "Exception handler called in ExceptionAttacher - AfxWinMain.\r\n"
                         "\r\nStack:\r\n";
    for (int i = 0; i < 768; ++i)
        report += "0x0073f77c: 00401fbe 00000000 00000000 00000000 ..@.............\r\n";
    report += "\r\nModule 1\r\nZ:\\tmp\\Tolvane Test\\TolvaneTest.exe\r\n"
              "Image Base: 0x00400000  Image Size: 0x0013f000\r\n"
              "Version Information:\r\n"
              "   Product:    TolvaneTest\r\n"
              "   FileVer:    1.4.0.1\r\n"
              "   ProdVer:    1.4.0.1\r\n\r\n"
              "Module 2\r\nC:\\windows\\system32\\ntdll.dll\r\n"
              "   ProdVer:    6.1.7601.24059\r\n\r\n" +
              lines + "\r\n===== [end of Crash\\ErrorLog.txt] =====\r\n";
    return report;
}

std::string LaidOutDump(size_t nSize)
{
    // The explicit length 8 keeps the two zero bytes, at which a plain C string would end. The
    // boundary look-alike and the uneven line ends after it would expose a sender that splits or
    // translates the data.
    std::string dump = std::string("MDMP\x93\xa7\0\0", 8) + "\r\n--TolvaneFormBoundary\r\n\r\r\n\n";
    // Each byte is the low eight bits of i * 7919 / 8: 0, then 989 as 0xDD, then 1979 as 0xBB. The
    // pattern repeats every 2048 bytes, so it holds all byte values and still compresses well. The
    // same size gives the same dump.
    for (size_t i = 0; dump.size() < nSize; ++i)
        dump += static_cast<char>((i * 7919) >> 3);
    // Cuts the opening bytes when nSize is smaller than they are.
    dump.resize(nSize);
    return dump;
}

void ExpectUploadForm(const ReceivedRequest& request, const std::string& product, const std::string& version,
                      const std::string& dump, const std::string& report)
{
    // A failed ASSERT leaves this function but not the calling test, which goes on.
    ASSERT_TRUE(request.Complete());
    auto contentType = request.fields.find("content_type");
    ASSERT_TRUE(contentType != request.fields.end());
    // Position 0 means the type starts this way; the boundary itself may be anything.
    EXPECT_EQ(0u, contentType->second.find("multipart/form-data; boundary=")) << contentType->second;
    // Must come before the loop, which indexes four parts.
    ASSERT_EQ(4u, request.parts.size());
    const FormPart expected[] = {
        {"prod", "", "text/plain", product},
        {"ver", "", "text/plain", version},
        {"upload_file_minidump", "Crash.dmp", "application/octet-stream", dump},
        {"upload_file_errorlog", "ErrorLog.txt", "text/plain", report},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].name, request.parts[i].name);
        EXPECT_EQ(expected[i].fileName, request.parts[i].fileName);
        EXPECT_EQ(expected[i].contentType, request.parts[i].contentType);
        // Compared as a bool so that a mismatch does not print a whole binary dump into the test
        // log.
        EXPECT_TRUE(expected[i].data == request.parts[i].data) << "arrived changed";
    }
}
