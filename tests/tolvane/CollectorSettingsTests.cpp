// Tolvane.ini read as the outside input it is: the compression setting and the tester's
// remembered e-mail address, whatever the file holds.
#include <gtest/gtest.h>

#include <string>

#include "CollectorSettings.h"
#include "UploadForm.h"
#include "TestFiles.h"

namespace {

TEST(CollectorSettings, CompressAndTheRememberedAddressFromWhateverTheIniHolds)
{
    struct IniCase {
        const char* pszName;
        std::string ini;
        bool bGzip;
        std::string email;
    } cases[] = {
        {"gzip and an address", "[Collector]\r\nUrl=https://crash.example.com/\r\nCompress=gzip\r\n"
                                "[Tester]\r\nEmail=qa-team@example.com\r\n", true, "qa-team@example.com"},
        {"gzip in another case", "[Collector]\r\nUrl=https://crash.example.com/\r\nCompress=GZip\r\n", true, ""},
        {"another compression", "[Collector]\r\nUrl=https://crash.example.com/\r\nCompress=zstd\r\n", false, ""},
        {"gzip with more behind it", "[Collector]\r\nUrl=https://crash.example.com/\r\nCompress=gzip" +
                                         std::string(5000, 'x') + "\r\n", false, ""},
        {"no Compress=", "[Collector]\r\nUrl=https://crash.example.com/\r\n", false, ""},
        {"an address with quotes and control characters",
         "[Tester]\r\nEmail=\"qa\x01-team\"@example.com\x7f\r\n", false, "qa-team@example.com"},
        {"an address longer than one may be", "[Tester]\r\nEmail=" + std::string(300, 'a') + "@example.com\r\n", false,
         ""},
        {"an address of 100 KB", "[Tester]\r\nEmail=" + std::string(100 * 1000, 'a') + "\r\n", false, ""},
        {"binary", std::string("\0\xff[Tester]\r\nEmail\0=\x80\r\n", 22), false, ""},
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string folder = testsupport::MakeFreshFolder("settings");
        std::string path = folder + "\\Tolvane.ini";
        ASSERT_TRUE(testsupport::WriteWholeFile(path, c.ini));
        CollectorSettings settings;
        ReadCollectorSettings(path.c_str(), &settings);
        EXPECT_EQ(c.bGzip, settings.bGzip != FALSE);
        char szEmail[kEmailSize];
        memset(szEmail, 'Z', sizeof(szEmail));
        ReadTesterEmail(path.c_str(), szEmail, sizeof(szEmail));
        EXPECT_EQ(c.email, szEmail);
        testsupport::RemoveFolderTree(folder);
    }
}

TEST(CollectorSettings, TheAddressIsRememberedAndAnEmptyOneForgotten)
{
    std::string folder = testsupport::MakeFreshFolder("settings-email");
    std::string path = folder + "\\Tolvane.ini";
    ASSERT_TRUE(testsupport::WriteWholeFile(path, "[Collector]\r\nUrl=https://crash.example.com/\r\n"));
    ASSERT_TRUE(RememberTesterEmail(path.c_str(), "qa-team@example.com"));
    char szEmail[kEmailSize];
    ReadTesterEmail(path.c_str(), szEmail, sizeof(szEmail));
    EXPECT_STREQ("qa-team@example.com", szEmail);
    CollectorSettings settings;
    ReadCollectorSettings(path.c_str(), &settings);
    EXPECT_EQ(kCollectorReady, settings.state) << "remembering the address lost the collector";
    ASSERT_TRUE(RememberTesterEmail(path.c_str(), ""));
    ReadTesterEmail(path.c_str(), szEmail, sizeof(szEmail));
    EXPECT_STREQ("", szEmail);
    EXPECT_EQ(std::string::npos, testsupport::ReadWholeFile(path).find("Email"));
    testsupport::RemoveFolderTree(folder);
}

}  // namespace
