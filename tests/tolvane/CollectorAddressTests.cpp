// The rule on which addresses Tolvane sends to, over a table of addresses: no network.
#include <gtest/gtest.h>

#include <string>

#include "CollectorAddress.h"

namespace {

struct AcceptedCase {
    const char* pszUrl;
    bool bSecure;
    const char* pszHost;
    int nPort;
    const char* pszPath;
};

TEST(CollectorAddress, HttpsGoesAnywhereHttpOnlyToLoopback)
{
    const AcceptedCase cases[] = {
        // https, to any host
        {"https://crash.example.com/api/1/minidump/?sentry_key=0123abcd", true, "crash.example.com", 443,
         "/api/1/minidump/?sentry_key=0123abcd"},
        {"https://crash.example.com", true, "crash.example.com", 443, "/"},
        {"https://crash.example.com:8443/submit", true, "crash.example.com", 8443, "/submit"},
        {"HTTPS://Crash.Example.com/Submit", true, "Crash.Example.com", 443, "/Submit"},
        {"https://crash.example.com?key=1", true, "crash.example.com", 443, "/?key=1"},
        {"https://crash.example.com/submit#part", true, "crash.example.com", 443, "/submit"},
        {"https://192.0.2.7/submit", true, "192.0.2.7", 443, "/submit"},
        {"https://[2001:db8::7]:444/submit", true, "[2001:db8::7]", 444, "/submit"},
        // http, to loopback only
        {"http://127.0.0.1:8080/submit", false, "127.0.0.1", 8080, "/submit"},
        {"http://127.255.3.4/", false, "127.255.3.4", 80, "/"},
        {"http://127.0.0.01/", false, "127.0.0.01", 80, "/"},
        {"http://localhost:5000/submit", false, "localhost", 5000, "/submit"},
        {"http://LocalHost/", false, "LocalHost", 80, "/"},
        {"http://[::1]:8080/submit", false, "[::1]", 8080, "/submit"},
        {"Http://127.0.0.1", false, "127.0.0.1", 80, "/"},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.pszUrl);
        CollectorAddress address;
        ASSERT_TRUE(ParseCollectorAddress(c.pszUrl, &address));
        EXPECT_EQ(c.bSecure, address.bSecure != FALSE);
        EXPECT_STREQ(c.pszHost, address.szHost);
        EXPECT_EQ(c.nPort, address.nPort);
        EXPECT_STREQ(c.pszPath, address.szPath);
    }
}

TEST(CollectorAddress, EverythingElseIsRefused)
{
    const char* urls[] = {
        // http elsewhere
        "http://crash.example.com/submit",
        "http://192.0.2.7/submit",
        "http://128.0.0.1/",
        "http://126.0.0.1/",
        "http://[::2]/",
        "http://[0:0:0:0:0:0:0:1]/",
        "http://localhost.example.com/",
        "http://127.0.0.1.example.com/",
        "http://localhost./",
        // numbers that some readers take for loopback and others for another host
        "http://127.1/",
        "http://127.0.0.256/",
        "http://127.0.0.1.2/",
        "http://0177.0.0.1/",
        "http://2130706433/",
        "http://0x7f.0.0.1/",
        // user information would hide the real host
        "http://127.0.0.1@crash.example.com/",
        "https://user:secret@crash.example.com/",
        "http://crash.example.com#@127.0.0.1/",
        // other schemes and no scheme
        "ftp://127.0.0.1/",
        "file:///C:/crash",
        "127.0.0.1:8080/submit",
        "//127.0.0.1/",
        "https:/crash.example.com/",
        "",
        // broken hosts and ports
        "https:///submit",
        "https://:443/",
        "https://crash.example.com:/",
        "https://crash.example.com:0/",
        "https://crash.example.com:65536/",
        "https://crash.example.com:443a/",
        "https://crash.example.com:44:3/",
        "https://[::1/",
        "https://[]/",
        "https://crash_example.com/",
        // what is not printable ASCII
        "https://crash.example.com/a b",
        "https://crash.example.com/\tsubmit",
        "http://127.0.0.1\\@crash.example.com/",
        "https://crash.example.com/\x7f",
        "https://b\xfc" "cher.example.com/",
    };
    for (const char* pszUrl : urls) {
        SCOPED_TRACE(pszUrl);
        CollectorAddress address;
        memset(&address, 0x5A, sizeof(address));
        EXPECT_FALSE(ParseCollectorAddress(pszUrl, &address));
        EXPECT_STREQ("", address.szHost);
        EXPECT_STREQ("", address.szPath);
    }
}

TEST(CollectorAddress, LongHostsAndPathsAreRefusedNotCut)
{
    // The longest that fit, and one more character.
    std::string host(kCollectorHostSize - 1, 'h');
    std::string path = "/" + std::string(kCollectorUrlSize - 2, 'p');
    CollectorAddress address;
    ASSERT_TRUE(ParseCollectorAddress(("https://" + host + "/").c_str(), &address));
    EXPECT_EQ(host, address.szHost);
    EXPECT_FALSE(ParseCollectorAddress(("https://" + host + "h/").c_str(), &address));
    ASSERT_TRUE(ParseCollectorAddress(("https://h" + path).c_str(), &address));
    EXPECT_EQ(path, address.szPath);
    EXPECT_FALSE(ParseCollectorAddress(("https://h" + path + "p").c_str(), &address));
    EXPECT_FALSE(ParseCollectorAddress(("https://h?" + path.substr(1)).c_str(), &address));
    EXPECT_FALSE(ParseCollectorAddress(NULL, &address));
}

}  // namespace
