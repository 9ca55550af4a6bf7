#include "Collector.h"

#include <stdlib.h>

#include <sstream>

#include "LinuxShell.h"
#include "TestFiles.h"

namespace {

std::string FolderAsWineSeesIt(const std::string& unixPath)
{
    std::string path = "Z:" + unixPath;
    for (char& ch : path) {
        if (ch == '/')
            ch = '\\';
    }
    return path;
}

std::map<std::string, std::string> ReadFields(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t nEquals = line.find('=');
        if (nEquals != std::string::npos)
            fields[line.substr(0, nEquals)] = line.substr(nEquals + 1);
    }
    return fields;
}

ReceivedRequest ReadRequest(const std::string& folder, int nNumber)
{
    ReceivedRequest request;
    request.nNumber = nNumber;
    request.fields = ReadFields(testsupport::ReadWholeFile(folder + "\\request.txt"));
    int nParts = atoi(request.fields["parts"].c_str());
    for (int i = 0; i < nParts; ++i) {
        std::string prefix = "part." + std::to_string(i);
        FormPart part;
        part.name = request.fields[prefix + ".name"];
        part.fileName = request.fields[prefix + ".filename"];
        part.contentType = request.fields[prefix + ".type"];
        part.data = testsupport::ReadWholeFile(folder + "\\" + prefix + ".data");
        request.parts.push_back(part);
    }
    return request;
}

}  // namespace

bool ReceivedRequest::Complete() const
{
    auto found = fields.find("complete");
    return found != fields.end() && found->second == "1";
}

const FormPart* ReceivedRequest::Part(const std::string& name) const
{
    for (const FormPart& part : parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

Collector::~Collector()
{
    // The collector removes its folder as it ends.
    if (!m_folder.empty())
        testsupport::WriteWholeFile(m_folder + "\\stop", "");
}

bool Collector::Start()
{
    static LONG s_nCounter;
    m_unixFolder = "/tmp/tolvane-collector-" + std::to_string(GetCurrentProcessId()) + "-" +
                   std::to_string(GetTickCount()) + "-" + std::to_string(InterlockedIncrement(&s_nCounter));
    m_folder = FolderAsWineSeesIt(m_unixFolder);
    if (!testsupport::CreateFolderPath(m_folder))
        return false;

    // Wine can't end a Linux program: the collector ends itself when the stop file
    // appears (or after ten minutes).
    if (!testsupport::StartLinuxShell("exec /usr/bin/python3 '" TOLVANE_COLLECTOR_SCRIPT "' '" + m_unixFolder + "' 600"))
        return false;

    if (!testsupport::WaitForFile(m_folder + "\\ports", "\n", 30000))
        return false;
    std::istringstream ports(testsupport::ReadWholeFile(m_folder + "\\ports"));
    std::string name;
    int nPort = 0;
    while (ports >> name >> nPort)
        m_ports[name] = nPort;
    return m_ports.size() == 3;
}

std::string Collector::HttpUrl(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_ports.at("http")) + path;
}

std::string Collector::HttpsUrl(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(m_ports.at("https")) + path;
}

std::string Collector::RefusedUrl(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_ports.at("refused")) + path;
}

int Collector::Connections() const
{
    return atoi(testsupport::ReadWholeFile(m_folder + "\\connections").c_str());
}

std::vector<ReceivedRequest> Collector::Requests() const
{
    std::vector<ReceivedRequest> requests;
    for (int nNumber = 1;; ++nNumber) {
        char szName[16];
        wsprintfA(szName, "\\%04d", nNumber);
        std::string folder = m_folder + "\\requests" + szName;
        if (!testsupport::FileExists(folder + "\\request.txt"))
            return requests;
        requests.push_back(ReadRequest(folder, nNumber));
    }
}

std::vector<ReceivedRequest> Collector::RequestsTo(const std::string& path) const
{
    std::vector<ReceivedRequest> found;
    for (const ReceivedRequest& request : Requests()) {
        if (request.fields.at("path") == path)
            found.push_back(request);
    }
    return found;
}

bool Collector::WaitUntilHolding(DWORD timeoutMs) const
{
    return testsupport::WaitForFile(m_folder + "\\holding", "\n", timeoutMs);
}

void Collector::Release() const
{
    testsupport::WriteWholeFile(m_folder + "\\release", "");
}

bool Collector::WaitForRequest(const std::string& path, DWORD timeoutMs, ReceivedRequest* pRequest) const
{
    for (DWORD dwStart = GetTickCount();; Sleep(50)) {
        std::vector<ReceivedRequest> found = RequestsTo(path);
        if (!found.empty()) {
            *pRequest = found.front();
            return true;
        }
        if (GetTickCount() - dwStart > timeoutMs)
            return false;
    }
}
