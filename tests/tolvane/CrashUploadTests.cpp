// The upload in process, against the test collector on 127.0.0.1, where the platform is
// made to do what it seldom does: WinHTTP taking fewer bytes than asked at each write, and
// the system's random source failing.
#include <gtest/gtest.h>

#include <string>

#include "Collector.h"
#include "CollectorAddress.h"
#include "CrashUpload.h"
#include "ImportHook.h"
#include "TestFiles.h"

namespace {

typedef BOOL(WINAPI* WriteDataFn)(HINTERNET, LPCVOID, DWORD, LPDWORD);
WriteDataFn s_pfnWriteData;
LONG s_nShortWrites;

// At most 1000 bytes per write, as WinHTTP may take.
BOOL WINAPI WriteAtMost1000(HINTERNET hRequest, LPCVOID pData, DWORD dwLength, LPDWORD pdwWritten)
{
    if (dwLength > 1000) {
        InterlockedIncrement(&s_nShortWrites);
        dwLength = 1000;
    }
    return s_pfnWriteData(hRequest, pData, dwLength, pdwWritten);
}

BOOLEAN WINAPI RandomFails(PVOID, ULONG)
{
    SetLastError(NTE_FAIL);
    return FALSE;
}

// One crash in a folder of its own, sent as the window sends it.
class InProcessUpload {
public:
    InProcessUpload() : m_folder(testsupport::MakeFreshFolder("upload"))
    {
        m_upload = {};
        m_item = {};
        lstrcpynA(m_item.szReport, (m_folder + "\\ErrorLog.txt").c_str(), MAX_PATH);
        lstrcpynA(m_item.szDump, (m_folder + "\\Crash.dmp").c_str(), MAX_PATH);
    }
    ~InProcessUpload()
    {
        if (m_upload.hCancel)
            CloseHandle(m_upload.hCancel);
        testsupport::RemoveFolderTree(m_folder);
    }

    bool LayOut(const std::string& report, const std::string& dump)
    {
        return testsupport::WriteWholeFile(m_item.szReport, report) && testsupport::WriteWholeFile(m_item.szDump, dump);
    }

    // Sends to the address and waits for the thread's end.
    const UploadResult& Send(const std::string& url, int nTimeoutSeconds = 30)
    {
        ParseCollectorAddress(url.c_str(), &m_upload.collector.address);
        m_upload.collector.state = kCollectorReady;
        m_upload.collector.nTimeoutSeconds = nTimeoutSeconds;
        m_upload.nItems = 1;
        m_upload.items[0] = m_item;
        // The thread's messages go to its own queue, which no one reads.
        m_upload.hwndNotify = NULL;
        EXPECT_TRUE(StartUpload(&m_upload));
        FinishUpload(&m_upload);
        return m_upload.result;
    }

private:
    std::string m_folder;
    UploadItem m_item;
    CrashUpload m_upload;
};

std::string Dump(size_t nSize)
{
    std::string dump(nSize, '\0');
    for (size_t i = 0; i < nSize; ++i)
        dump[i] = static_cast<char>((i * 7919) >> 5);
    return dump;
}

TEST(CrashUpload, WritesThatTakeLessThanAskedAreCompleted)
{
    s_pfnWriteData = testsupport::HookImportForGood("winhttp.dll", "WinHttpWriteData", WriteAtMost1000);
    ASSERT_TRUE(s_pfnWriteData != nullptr);
    Collector collector;
    ASSERT_TRUE(collector.Start());
    InProcessUpload upload;
    const std::string report = "TolvaneTest caused an Access Violation (0xc0000005) \r\nin module x\r\n";
    const std::string dump = Dump(200 * 1000);
    ASSERT_TRUE(upload.LayOut(report, dump));
    const UploadResult& result = upload.Send(collector.HttpUrl("/ok/partial"));
    EXPECT_EQ(kUploadSent, result.outcome);
    EXPECT_GT(s_nShortWrites, 100);
    ReceivedRequest request;
    ASSERT_TRUE(collector.WaitForRequest("/ok/partial", 10000, &request));
    ASSERT_TRUE(request.Complete());
    ASSERT_TRUE(request.Part("upload_file_minidump") != nullptr);
    EXPECT_TRUE(dump == request.Part("upload_file_minidump")->data) << "the dump arrived changed";
    EXPECT_EQ(report, request.Part("upload_file_errorlog")->data);
}

TEST(CrashUpload, WithoutRandomBitsNoFormGoesOut)
{
    testsupport::ImportHook hook("advapi32.dll", "SystemFunction036", reinterpret_cast<void*>(RandomFails));
    ASSERT_TRUE(hook.Installed());
    Collector collector;
    ASSERT_TRUE(collector.Start());
    InProcessUpload upload;
    ASSERT_TRUE(upload.LayOut("TolvaneTest caused x \r\n", Dump(1000)));
    const UploadResult& result = upload.Send(collector.HttpUrl("/ok/random"));
    EXPECT_EQ(kUploadNoBoundary, result.outcome);
    EXPECT_EQ(0, collector.Connections());
}

// A collector that trickles its reply a byte every two seconds would hold the send for
// hours, each byte within each wait's bound: the reply, headers and body, has one bound.
TEST(CrashUpload, AReplyTricklingInIsBoundedAsAWhole)
{
    Collector collector;
    ASSERT_TRUE(collector.Start());
    const int nTimeoutSeconds = 4;
    struct Case {
        const char* pszPath;
        UploadOutcome outcome;
    };
    const Case cases[] = {{"/trickle/body", kUploadSent}, {"/trickleheaders/head", kUploadTimedOut}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszPath);
        InProcessUpload upload;
        ASSERT_TRUE(upload.LayOut("TolvaneTest caused x \r\n", Dump(1000)));
        DWORD dwStart = GetTickCount();
        const UploadResult& result = upload.Send(collector.HttpUrl(c.pszPath), nTimeoutSeconds);
        DWORD dwTaken = GetTickCount() - dwStart;
        EXPECT_EQ(c.outcome, result.outcome);
        // Unbounded, the body alone takes 4096 x 2 s; bounded, the timeout and the form.
        EXPECT_LT(dwTaken, 30000u);
        if (c.outcome == kUploadSent) {
            std::string id = result.szCrashId;
            EXPECT_EQ(0u, std::string("crash-").find(id.substr(0, 6))) << "a part of the id: " << id;
        }
    }
}

}  // namespace
