#include "WindowsVersion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct VersionCase {
    DWORD dwPlatform;
    DWORD dwMajor;
    DWORD dwMinor;
    DWORD dwBuild;
    WORD wProductType;
    WORD wArchitecture;
    int nServerR2;
    const char* pszName;
    int nCode;
    const char* pszVersion;
};

const WORD kX86 = PROCESSOR_ARCHITECTURE_INTEL;
const WORD kAmd64 = PROCESSOR_ARCHITECTURE_AMD64;

const VersionCase kCases[] = {
    // Windows 9x: build ranges within 4.0 and 4.10, and 4.90.
    {1, 4, 0, 950, 0, kX86, 0, "Windows 95", 1, "4.0.950"},
    {1, 4, 0, 951, 0, kX86, 0, "Windows 95 SP1", 2, "4.0.951"},
    {1, 4, 0, 1080, 0, kX86, 0, "Windows 95 SP1", 2, "4.0.1080"},
    {1, 4, 0, 1081, 0, kX86, 0, "Windows 95 OSR2", 3, "4.0.1081"},
    {1, 4, 3, 1111, 0, kX86, 0, "Windows 95 OSR2", 3, "4.3.1111"},
    {1, 4, 0, 949, 0, kX86, 0, "unknown Windows version", 0, "4.0.949"},
    {1, 4, 10, 1998, 0, kX86, 0, "Windows 98", 4, "4.10.1998"},
    {1, 4, 10, 1999, 0, kX86, 0, "Windows 98 SP1", 5, "4.10.1999"},
    {1, 4, 10, 2182, 0, kX86, 0, "Windows 98 SP1", 5, "4.10.2182"},
    {1, 4, 10, 2183, 0, kX86, 0, "Windows 98 SE", 6, "4.10.2183"},
    {1, 4, 10, 2222, 0, kX86, 0, "Windows 98 SE", 6, "4.10.2222"},
    {1, 4, 10, 1997, 0, kX86, 0, "unknown Windows version", 0, "4.10.1997"},
    {1, 4, 90, 3000, 0, kX86, 0, "Windows ME", 7, "4.90.3000"},
    {1, 4, 90, 0, 0, kX86, 0, "Windows ME", 7, "4.90.0"},
    // Only the low 16 bits of the build count, and only they are shown.
    {1, 4, 10, 0x040A07CE, 0, kX86, 0, "Windows 98", 4, "4.10.1998"},
    {1, 4, 10, 0xFFFF08AE, 0, kX86, 0, "Windows 98 SE", 6, "4.10.2222"},
    {2, 5, 1, 0x00010A28, 1, kX86, 0, "Windows XP", 104, "5.1.2600"},
    // Windows 9x fall-throughs.
    {1, 3, 0, 950, 0, kX86, 0, "unknown Windows version", 0, "3.0.950"},
    {1, 5, 0, 950, 0, kX86, 0, "unknown Windows version", 0, "5.0.950"},
    {1, 4, 11, 2500, 0, kX86, 0, "unknown Windows version", 0, "4.11.2500"},
    {1, 4, 50, 2500, 0, kX86, 0, "unknown Windows version", 0, "4.50.2500"},
    {1, 4, 91, 2500, 0, kX86, 0, "unknown Windows version", 0, "4.91.2500"},
    // NT.
    {2, 3, 51, 1057, 1, kX86, 0, "Windows NT 3.51", 101, "3.51.1057"},
    {2, 4, 0, 1381, 1, kX86, 0, "Windows NT 4", 102, "4.0.1381"},
    {2, 5, 0, 2195, 1, kX86, 0, "Windows 2000", 103, "5.0.2195"},
    {2, 5, 1, 2600, 1, kX86, 0, "Windows XP", 104, "5.1.2600"},
    // 5.2: the R2 metric first, then the x64 workstation, then the plain server.
    {2, 5, 2, 3790, 1, kAmd64, 1, "Windows 2003 Server R2", 107, "5.2.3790"},
    {2, 5, 2, 3790, 3, kX86, 1, "Windows 2003 Server R2", 107, "5.2.3790"},
    {2, 5, 2, 3790, 1, kAmd64, 0, "Microsoft Windows XP Professional x64 Edition", 105, "5.2.3790"},
    {2, 5, 2, 3790, 3, kAmd64, 0, "Windows 2003 Server", 106, "5.2.3790"},
    {2, 5, 2, 3790, 1, kX86, 0, "Windows 2003 Server", 106, "5.2.3790"},
    {2, 5, 2, 3790, 0, kAmd64, 0, "Windows 2003 Server", 106, "5.2.3790"},
    {2, 6, 0, 6002, 1, kX86, 0, "Windows Vista", 108, "6.0.6002"},
    {2, 6, 0, 6002, 3, kX86, 0, "Windows Server Longhorn", 109, "6.0.6002"},
    // Only the plain 148-byte record: the product type stays 0.
    {2, 6, 0, 6000, 0, kX86, 0, "Windows Server Longhorn", 109, "6.0.6000"},
    // NT fall-throughs.
    {2, 3, 50, 807, 1, kX86, 0, "unknown Windows version", 0, "3.50.807"},
    {2, 3, 10, 511, 1, kX86, 0, "unknown Windows version", 0, "3.10.511"},
    {2, 4, 1, 1381, 1, kX86, 0, "unknown Windows version", 0, "4.1.1381"},
    {2, 5, 3, 3790, 1, kX86, 0, "unknown Windows version", 0, "5.3.3790"},
    {2, 6, 1, 7601, 1, kX86, 0, "unknown Windows version", 0, "6.1.7601"},
    {2, 6, 2, 9200, 1, kX86, 0, "unknown Windows version", 0, "6.2.9200"},
    {2, 7, 0, 100, 1, kX86, 0, "unknown Windows version", 0, "7.0.100"},
    {2, 10, 0, 19045, 1, kX86, 0, "unknown Windows version", 0, "10.0.19045"},
    // CE for any numbers; other platforms are unknown.
    {3, 4, 20, 1, 0, kX86, 0, "Windows CE", 201, "4.20.1"},
    {3, 0, 0, 0, 0, kX86, 0, "Windows CE", 201, "0.0.0"},
    {0, 3, 10, 0, 0, kX86, 0, "unknown Windows version", 0, "3.10.0"},
    {4, 5, 1, 2600, 1, kX86, 0, "unknown Windows version", 0, "5.1.2600"},
    {0xFFFFFFFF, 4294967295u, 4294967295u, 0xFFFFFFFF, 0, kX86, 0, "unknown Windows version", 0,
     "4294967295.4294967295.65535"},
};

}  // namespace

TEST(WindowsVersion, ClassifiesEveryRowAndFallThrough)
{
    for (const VersionCase& c : kCases) {
        SCOPED_TRACE(std::string(c.pszName) + " " + c.pszVersion + " platform " + std::to_string(c.dwPlatform) +
                     " type " + std::to_string(c.wProductType) + " r2 " + std::to_string(c.nServerR2));
        OSVERSIONINFOEXA info = {};
        info.dwOSVersionInfoSize = sizeof(info);
        info.dwPlatformId = c.dwPlatform;
        info.dwMajorVersion = c.dwMajor;
        info.dwMinorVersion = c.dwMinor;
        info.dwBuildNumber = c.dwBuild;
        info.wProductType = static_cast<BYTE>(c.wProductType);
        char szName[kWindowsNameSize] = {};
        char szVersion[kWindowsVersionSize] = {};
        int nCode = ClassifyVersionRecord(info, c.wArchitecture, c.nServerR2, szName, szVersion);
        EXPECT_STREQ(c.pszName, szName);
        EXPECT_EQ(c.nCode, nCode);
        EXPECT_STREQ(c.pszVersion, szVersion);
    }
}

TEST(WindowsVersion, PlatformQueryGivesWhatGetVersionExReports)
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExA(&info));
    char szExpected[64];
    wsprintfA(szExpected, "%u.%u.%u", info.dwMajorVersion, info.dwMinorVersion, LOWORD(info.dwBuildNumber));

    char szName[kWindowsNameSize] = {};
    char szVersion[kWindowsVersionSize] = {};
    int nCode = -1;
    EXPECT_TRUE(ClassifyWindowsVersion(szName, &nCode, szVersion));
    EXPECT_STREQ(szExpected, szVersion);
    // Wine's default is Windows 7, which the table does not know.
    if (info.dwMajorVersion == 6 && info.dwMinorVersion == 1) {
        EXPECT_STREQ("unknown Windows version", szName);
        EXPECT_EQ(0, nCode);
    }
}
