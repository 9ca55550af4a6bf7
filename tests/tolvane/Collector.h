// The test collector (tests/collector/collector.py) in a Linux process of its own, started
// from inside Wine, on 127.0.0.1 only: its ports, the connections it accepted and the
// requests it kept, read back through drive Z: (the Linux root).
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

struct FormPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string data;
};

// One request as the collector kept it once it had ended.
struct ReceivedRequest {
    int nNumber = 0;  // 1 for the first request, and so on
    std::map<std::string, std::string> fields;  // path, content_length, received, complete, ...
    std::vector<FormPart> parts;                // the parsed form, when the request was complete

    bool Complete() const;
    // The part of that name, or null.
    const FormPart* Part(const std::string& name) const;
};

class Collector {
public:
    Collector() = default;
    ~Collector();
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // Starts the collector and waits until it listens.
    bool Start();

    // "http://127.0.0.1:<port><path>", and the same for https and for the port where
    // nothing listens.
    std::string HttpUrl(const std::string& path) const;
    std::string HttpsUrl(const std::string& path) const;
    std::string RefusedUrl(const std::string& path) const;
    int HttpPort() const { return m_ports.at("http"); }

    int Connections() const;
    std::vector<ReceivedRequest> Requests() const;
    std::vector<ReceivedRequest> RequestsTo(const std::string& path) const;

    // A request to a /hold/ path: waits until the collector holds it half read, and lets
    // it go on.
    bool WaitUntilHolding(DWORD timeoutMs) const;
    void Release() const;

    // Waits until a request to the path has been kept; false when none came in time.
    bool WaitForRequest(const std::string& path, DWORD timeoutMs, ReceivedRequest* pRequest) const;

private:
    std::string m_unixFolder;
    std::string m_folder;  // the same as Wine sees it
    std::map<std::string, int> m_ports;
};
