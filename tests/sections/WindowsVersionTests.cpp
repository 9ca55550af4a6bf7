#include "WindowsVersion.h"

#include "ImportHook.h"
#include "ReportCapture.h"
#include "ReportInputs.h"
#include "SystemSection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One version record with the answers expected for it. The processor architecture and the R2
// metric are separate inputs because the record has no field for them.
struct VersionCase {
    DWORD dwPlatform;
    DWORD dwMajor;
    DWORD dwMinor;
    // The full 32-bit value as the record holds it; pszVersion shows just its low word, so
    // 0xFFFF55F0 is expected as 22000.
    DWORD dwBuild;
    // 1 is a workstation, 2 a domain controller, 3 a server, and 0 means that the record carried
    // no product type.
    WORD wProductType;
    WORD wArchitecture;
    int nServerR2;
    const char* pszName;
    int nCode;
    const char* pszVersion;
};

const WORD kX86 = PROCESSOR_ARCHITECTURE_INTEL;
const WORD kAmd64 = PROCESSOR_ARCHITECTURE_AMD64;

// Many rows stand in pairs on the two sides of a boundary, so that a threshold off by one fails:
// build 1080 is SP1 and 1081 OSR2, 21999 is Windows 10 and 22000 Windows 11. Whoever moves a
// threshold in the classifier has to change the rows on both sides of it. The last row gives the
// longest version text possible, 10 + 1 + 10 + 1 + 5 = 27 characters, so the version buffer needs
// at least 28 bytes.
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
    // After Vista: a workstation or, for any other product type, the server of the release.
    {2, 6, 1, 7601, 1, kX86, 0, "Windows 7", 110, "6.1.7601"},
    {2, 6, 1, 7601, 3, kAmd64, 0, "Windows Server 2008 R2", 111, "6.1.7601"},
    {2, 6, 1, 7600, 2, kAmd64, 0, "Windows Server 2008 R2", 111, "6.1.7600"},
    {2, 6, 2, 9200, 1, kX86, 0, "Windows 8", 112, "6.2.9200"},
    {2, 6, 2, 9200, 3, kAmd64, 0, "Windows Server 2012", 113, "6.2.9200"},
    {2, 6, 3, 9600, 1, kAmd64, 0, "Windows 8.1", 114, "6.3.9600"},
    {2, 6, 3, 9600, 3, kAmd64, 0, "Windows Server 2012 R2", 115, "6.3.9600"},
    {2, 6, 3, 9600, 0, kAmd64, 0, "Windows Server 2012 R2", 115, "6.3.9600"},
    // 10.0: the build divides Windows 10 from 11 and the servers from each other.
    {2, 10, 0, 10240, 1, kX86, 0, "Windows 10", 116, "10.0.10240"},
    {2, 10, 0, 19045, 1, kAmd64, 0, "Windows 10", 116, "10.0.19045"},
    {2, 10, 0, 21999, 1, kAmd64, 0, "Windows 10", 116, "10.0.21999"},
    {2, 10, 0, 22000, 1, kAmd64, 0, "Windows 11", 120, "10.0.22000"},
    {2, 10, 0, 26100, 1, kAmd64, 0, "Windows 11", 120, "10.0.26100"},
    {2, 10, 0, 0xFFFF55F0, 1, kAmd64, 0, "Windows 11", 120, "10.0.22000"},
    {2, 10, 0, 14393, 3, kAmd64, 0, "Windows Server 2016", 117, "10.0.14393"},
    {2, 10, 0, 17762, 2, kAmd64, 0, "Windows Server 2016", 117, "10.0.17762"},
    {2, 10, 0, 17763, 3, kAmd64, 0, "Windows Server 2019", 118, "10.0.17763"},
    {2, 10, 0, 20347, 3, kAmd64, 0, "Windows Server 2019", 118, "10.0.20347"},
    {2, 10, 0, 20348, 3, kAmd64, 0, "Windows Server 2022", 119, "10.0.20348"},
    {2, 10, 0, 26099, 3, kAmd64, 0, "Windows Server 2022", 119, "10.0.26099"},
    {2, 10, 0, 26100, 3, kAmd64, 0, "Windows Server 2025", 121, "10.0.26100"},
    {2, 10, 0, 22000, 0, kAmd64, 0, "Windows Server 2022", 119, "10.0.22000"},
    // NT fall-throughs.
    {2, 3, 50, 807, 1, kX86, 0, "unknown Windows version", 0, "3.50.807"},
    {2, 3, 10, 511, 1, kX86, 0, "unknown Windows version", 0, "3.10.511"},
    {2, 4, 1, 1381, 1, kX86, 0, "unknown Windows version", 0, "4.1.1381"},
    {2, 5, 3, 3790, 1, kX86, 0, "unknown Windows version", 0, "5.3.3790"},
    {2, 6, 4, 9841, 1, kX86, 0, "unknown Windows version", 0, "6.4.9841"},
    {2, 7, 0, 100, 1, kX86, 0, "unknown Windows version", 0, "7.0.100"},
    {2, 10, 1, 22000, 1, kX86, 0, "unknown Windows version", 0, "10.1.22000"},
    {2, 11, 0, 26100, 1, kX86, 0, "unknown Windows version", 0, "11.0.26100"},
    // The releases after Vista belong to NT: 9x records with their numbers are unknown.
    {1, 6, 1, 7601, 1, kX86, 0, "unknown Windows version", 0, "6.1.7601"},
    {1, 10, 0, 22000, 1, kX86, 0, "unknown Windows version", 0, "10.0.22000"},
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
        // Several rows share a name and version, such as the three for plain Windows 2003 Server,
        // so the trace adds further inputs to tell a failing row from its neighbours.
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

namespace {

// The extended wide record begins with the same fields as the plain one, and its size field tells
// RtlGetVersion which of the two it was given. The result is an NTSTATUS, where 0 is success.
typedef LONG(WINAPI* RtlGetVersionFn)(OSVERSIONINFOEXW*);

RtlGetVersionFn NtdllRtlGetVersion()
{
    return reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
}

}  // namespace

// The expected text is built from RtlGetVersion's own answer, so the test holds on whatever system
// runs it. The name and code are compared only for a 6.1 workstation, where they are known
// beforehand.
TEST(WindowsVersion, PlatformQueryGivesTheNumbersOfRtlGetVersion)
{
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_NE(nullptr, NtdllRtlGetVersion());
    ASSERT_EQ(0, NtdllRtlGetVersion()(&info));
    char szExpected[64];
    wsprintfA(szExpected, "%u.%u.%u", info.dwMajorVersion, info.dwMinorVersion, LOWORD(info.dwBuildNumber));

    char szName[kWindowsNameSize] = {};
    char szVersion[kWindowsVersionSize] = {};
    // No release has the code -1, so a code that was never set shows up.
    int nCode = -1;
    EXPECT_TRUE(ClassifyWindowsVersion(szName, &nCode, szVersion));
    EXPECT_STREQ(szExpected, szVersion);
    // Wine's default is Windows 7.
    if (info.dwMajorVersion == 6 && info.dwMinorVersion == 1 && info.wProductType == VER_NT_WORKSTATION) {
        EXPECT_STREQ("Windows 7", szName);
        EXPECT_EQ(110, nCode);
    }
}

// The platform path with the few answers the platform cannot give on demand: a refused
// version query, a version query told less than the truth, a system without
// RtlGetVersion or GetNativeSystemInfo, a 64-bit processor. The hooks
// point this program's import entries, through which the crash library calls, at
// stand-ins that refuse or answer as the case says and otherwise call on.
namespace {

// Version numbers a stand-in reports in place of the platform's; none when dwMajor is 0.
struct Numbers {
    DWORD dwPlatform;
    DWORD dwMajor;
    DWORD dwMinor;
    DWORD dwBuild;
    WORD wProductType;
};

const Numbers kAsPlatform = {0, 0, 0, 0, 0};
// Numbers for which the processor decides the name: without the R2 metric, the table above makes a
// 5.2 workstation the XP x64 edition on AMD64 but Windows 2003 Server on x86.
const Numbers k52Workstation = {VER_PLATFORM_WIN32_NT, 5, 2, 3790, VER_NT_WORKSTATION};

// The defaults refuse nothing and leave the version numbers alone, so a test sets just the fields
// its case is about.
struct QueryCase {
    std::vector<DWORD> refusedSizes;   // GetVersionExA fails for records of these sizes
    Numbers told = kAsPlatform;        // what GetVersionExA reports
    Numbers real = kAsPlatform;        // what RtlGetVersion reports
    LONG nTrueStatus = 0;              // RtlGetVersion's status (0: success)
    bool bNtdllByHandle = true;        // GetModuleHandleA finds "ntdll.dll"
    bool bTrueQuery = true;            // GetProcAddress finds "RtlGetVersion"
    bool bKernelByHandle = true;       // GetModuleHandleA finds "kernel32.dll"
    bool bNativeQuery = true;          // GetProcAddress finds "GetNativeSystemInfo"
};

struct QueryLog {
    std::vector<DWORD> sizes;              // of each GetVersionExA call
    // Kept for comparing addresses only: the records belong to the caller and may be gone once the
    // query has returned, so they must not be read through these pointers.
    std::vector<const void*> records;      // the record of each call
    bool bFirstRecordZeroed = false;       // all but the size field zero at the first call
    std::vector<std::string> moduleNames;  // GetModuleHandleA
    // Holds just the two names that ProcStandIn singles out; lookups of other names pass through
    // without an entry.
    std::vector<std::string> procNames;    // GetProcAddress, by name
    std::vector<DWORD> trueSizes;          // of each RtlGetVersion call
    int nNativeCalls = 0;
    int nSystemInfoCalls = 0;
};

// kernel32's own functions, for the stand-ins to call on.
struct PlatformFunctions {
    BOOL(WINAPI* pfnGetVersionExA)(LPOSVERSIONINFOA);
    HMODULE(WINAPI* pfnGetModuleHandleA)(LPCSTR);
    FARPROC(WINAPI* pfnGetProcAddress)(HMODULE, LPCSTR);
    void(WINAPI* pfnGetSystemInfo)(LPSYSTEM_INFO);
    void(WINAPI* pfnGetNativeSystemInfo)(LPSYSTEM_INFO);
    // Comes from ntdll, so it is found by NtdllRtlGetVersion and not by Resolve on kernel32.
    RtlGetVersionFn pfnRtlGetVersion;
};

QueryCase g_case;
QueryLog g_log;
PlatformFunctions g_platform;

// The function type is deduced from the member passed in, which gives each pointer its own
// signature without spelling it out again. A name that the module does not export leaves the
// pointer null.
template <typename Function>
void Resolve(HMODULE hKernel, LPCSTR pszName, Function& pfn)
{
    pfn = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(hKernel, pszName)));
}

// Notes the call, then either refuses it by the record's declared size or lets the platform fill
// the record and writes the told numbers over it. Fields that are not overwritten keep the
// platform's values.
BOOL WINAPI VersionStandIn(LPOSVERSIONINFOA pInfo)
{
    // An empty size list marks the first call, so this check has to come before the size is added.
    if (g_log.sizes.empty()) {
        const BYTE* pBytes = reinterpret_cast<const BYTE*>(pInfo);
        g_log.bFirstRecordZeroed = true;
        // Starts behind the size field, which the caller must set, and runs to the declared size:
        // bytes 4 to 155 of an extended record.
        for (DWORD i = sizeof(DWORD); i < pInfo->dwOSVersionInfoSize; ++i)
            g_log.bFirstRecordZeroed = g_log.bFirstRecordZeroed && pBytes[i] == 0;
    }
    g_log.sizes.push_back(pInfo->dwOSVersionInfoSize);
    g_log.records.push_back(pInfo);
    for (DWORD dwRefused : g_case.refusedSizes)
        if (pInfo->dwOSVersionInfoSize == dwRefused) {
            // The platform is not asked on this path, so the record stays as the caller filled it
            // and a second try with another size starts from the caller's own bytes.
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
    BOOL bResult = g_platform.pfnGetVersionExA(pInfo);
    if (bResult && g_case.told.dwMajor != 0) {
        pInfo->dwPlatformId = g_case.told.dwPlatform;
        pInfo->dwMajorVersion = g_case.told.dwMajor;
        pInfo->dwMinorVersion = g_case.told.dwMinor;
        pInfo->dwBuildNumber = g_case.told.dwBuild;
        // The plain record ends before the product type, so writing it there would go past the 148
        // bytes the caller declared.
        if (pInfo->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA))
            reinterpret_cast<OSVERSIONINFOEXA*>(pInfo)->wProductType = static_cast<BYTE>(g_case.told.wProductType);
    }
    return bResult;
}

// Lets the platform fill the record even when a failure is to be reported. The caller then gets a
// bad status together with a record that looks filled, and has to go by the status to keep the
// numbers out of its result.
LONG WINAPI TrueVersionStandIn(OSVERSIONINFOEXW* pInfo)
{
    g_log.trueSizes.push_back(pInfo->dwOSVersionInfoSize);
    LONG nStatus = g_platform.pfnRtlGetVersion(pInfo);
    if (g_case.nTrueStatus != 0) {
        // Numbers no release has, which a failed call must not pass on.
        pInfo->dwMajorVersion = 99;
        return g_case.nTrueStatus;
    }
    if (nStatus == 0 && g_case.real.dwMajor != 0) {
        pInfo->dwPlatformId = g_case.real.dwPlatform;
        pInfo->dwMajorVersion = g_case.real.dwMajor;
        pInfo->dwMinorVersion = g_case.real.dwMinor;
        pInfo->dwBuildNumber = g_case.real.dwBuild;
        pInfo->wProductType = static_cast<BYTE>(g_case.real.wProductType);
    }
    return nStatus;
}

HMODULE WINAPI ModuleStandIn(LPCSTR pszName)
{
    // A null name is a valid request for the program's own module, but a std::string cannot be
    // built from a null pointer, hence the placeholder text.
    g_log.moduleNames.push_back(pszName != nullptr ? pszName : "(null)");
    // Module names are compared without regard to case, as Windows does, while the log keeps the
    // spelling the caller used.
    if (!g_case.bKernelByHandle && pszName != nullptr && lstrcmpiA(pszName, "kernel32.dll") == 0)
        return nullptr;
    if (!g_case.bNtdllByHandle && pszName != nullptr && lstrcmpiA(pszName, "ntdll.dll") == 0)
        return nullptr;
    return g_platform.pfnGetModuleHandleA(pszName);
}

// A 64-bit processor, as a 32-bit program on a 64-bit system hears of it.
void WINAPI NativeStandIn(LPSYSTEM_INFO pInfo)
{
    ++g_log.nNativeCalls;
    // The real call fills the remaining fields, and only the architecture is replaced, whatever
    // the machine is. The pointer cannot be null here, because ProcStandIn hands out this function
    // only after finding the real one.
    g_platform.pfnGetNativeSystemInfo(pInfo);
    pInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
}

FARPROC WINAPI ProcStandIn(HMODULE hModule, LPCSTR pszName)
{
    FARPROC pfnFound = g_platform.pfnGetProcAddress(hModule, pszName);
    // A value with a zero high word is an ordinal and not a string; comparing it below would read
    // from an invalid address.
    if (HIWORD(pszName) == 0)
        return pfnFound;
    if (lstrcmpA(pszName, "GetNativeSystemInfo") == 0) {
        g_log.procNames.push_back(pszName);
        if (!g_case.bNativeQuery || pfnFound == nullptr)
            return nullptr;
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&NativeStandIn));
    }
    if (lstrcmpA(pszName, "RtlGetVersion") == 0) {
        g_log.procNames.push_back(pszName);
        if (!g_case.bTrueQuery || pfnFound == nullptr)
            return nullptr;
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&TrueVersionStandIn));
    }
    return pfnFound;
}

// Only counts the call. The architecture stays the one the platform gives this program, so the
// result shows which of the two system queries was used.
void WINAPI SystemInfoStandIn(LPSYSTEM_INFO pInfo)
{
    ++g_log.nSystemInfoCalls;
    g_platform.pfnGetSystemInfo(pInfo);
}

// Sets the case and finds the platform's functions before any entry points elsewhere.
struct CaseSetting {
    explicit CaseSetting(const QueryCase& c)
    {
        g_case = c;
        HMODULE hKernel = GetModuleHandleA("kernel32.dll");
        Resolve(hKernel, "GetVersionExA", g_platform.pfnGetVersionExA);
        Resolve(hKernel, "GetModuleHandleA", g_platform.pfnGetModuleHandleA);
        Resolve(hKernel, "GetProcAddress", g_platform.pfnGetProcAddress);
        Resolve(hKernel, "GetSystemInfo", g_platform.pfnGetSystemInfo);
        Resolve(hKernel, "GetNativeSystemInfo", g_platform.pfnGetNativeSystemInfo);
        g_platform.pfnRtlGetVersion = NtdllRtlGetVersion();
    }
};

// The stand-ins in place for the object's life; the log starts once all are.
class PlatformQueryHooks {
public:
    explicit PlatformQueryHooks(const QueryCase& c)
        : m_case(c),
          m_version("kernel32.dll", "GetVersionExA", reinterpret_cast<void*>(&VersionStandIn)),
          m_module("kernel32.dll", "GetModuleHandleA", reinterpret_cast<void*>(&ModuleStandIn)),
          m_proc("kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&ProcStandIn)),
          m_systemInfo("kernel32.dll", "GetSystemInfo", reinterpret_cast<void*>(&SystemInfoStandIn))
    {
        // Drops whatever was noted while the hooks were going in, so that the expected call lists
        // start with the query under test.
        g_log = QueryLog();
    }
    // Tests assert this before querying: with one entry left unhooked, the platform would answer
    // in place of the case and the expectations would mean nothing.
    bool Installed() const
    {
        return m_version.Installed() && m_module.Installed() && m_proc.Installed() && m_systemInfo.Installed();
    }

private:
    CaseSetting m_case;
    testsupport::ImportHook m_version;
    testsupport::ImportHook m_module;
    testsupport::ImportHook m_proc;
    testsupport::ImportHook m_systemInfo;
};

// The version text of what the platform reports in the plain record.
std::string PlatformVersionText()
{
    // Goes through the hooked import entry as well, so it is called after the hooks are gone;
    // otherwise it would add a size to the log and could be refused.
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    GetVersionExA(&info);
    char szText[64];
    wsprintfA(szText, "%u.%u.%u", info.dwMajorVersion, info.dwMinorVersion, LOWORD(info.dwBuildNumber));
    return szText;
}

}  // namespace

TEST(WindowsVersionQuery, RefusedExtendedRecordIsAskedAgainAsThePlainOneInTheSameRecord)
{
    QueryCase refuseExtended;
    refuseExtended.refusedSizes = {sizeof(OSVERSIONINFOEXA)};
    refuseExtended.bTrueQuery = false;  // the text is then the plain query's
    char szName[kWindowsNameSize] = "x";
    char szVersion[kWindowsVersionSize] = {};
    int nCode = -1;
    BOOL bResult;
    {
        // The inner block removes the hooks before the checks, which then deal with the platform
        // itself.
        PlatformQueryHooks hooks(refuseExtended);
        ASSERT_TRUE(hooks.Installed());
        bResult = ClassifyWindowsVersion(szName, &nCode, szVersion);
    }
    EXPECT_TRUE(bResult);
    // The extended ANSI record takes 156 bytes and the plain one 148, so this is one refused try
    // followed by one that succeeds.
    EXPECT_EQ((std::vector<DWORD>{156, 148}), g_log.sizes);
    ASSERT_EQ(2u, g_log.records.size());
    EXPECT_EQ(g_log.records[0], g_log.records[1]) << "the same record both times";
    // The plain query fills only the first 148 bytes, so the product type reads as 0 after the
    // second try only because the record was cleared at the start.
    EXPECT_TRUE(g_log.bFirstRecordZeroed);
    EXPECT_EQ(PlatformVersionText(), szVersion) << "what the plain query reported";
}

TEST(WindowsVersionQuery, BothRecordsRefusedGiveFalseTheUnknownNameCodeZeroAndLeaveTheText)
{
    QueryCase refuseBoth;
    refuseBoth.refusedSizes = {sizeof(OSVERSIONINFOEXA), sizeof(OSVERSIONINFOA)};
    // An empty and a filled text together show that a refusal leaves the buffer alone: with the
    // empty one only, clearing it would go unnoticed.
    for (const char* pszGiven : {"", "as given"}) {
        SCOPED_TRACE(std::string("version text given: \"") + pszGiven + "\"");
        // The name and the code start with leftovers, since these two, unlike the version text,
        // must be overwritten on failure.
        char szName[kWindowsNameSize] = "left over";
        char szVersion[kWindowsVersionSize] = {};
        lstrcpyA(szVersion, pszGiven);
        int nCode = 77;
        BOOL bResult;
        {
            PlatformQueryHooks hooks(refuseBoth);
            ASSERT_TRUE(hooks.Installed());
            bResult = ClassifyWindowsVersion(szName, &nCode, szVersion);
        }
        EXPECT_FALSE(bResult);
        EXPECT_STREQ("unknown Windows version", szName);
        EXPECT_EQ(0, nCode);
        EXPECT_STREQ(pszGiven, szVersion);
        EXPECT_EQ((std::vector<DWORD>{156, 148}), g_log.sizes);
        // Neither counter can be negative, so a sum of 0 means that both are 0.
        EXPECT_EQ(0, g_log.nNativeCalls + g_log.nSystemInfoCalls) << "no system query after a refusal";
        EXPECT_TRUE(g_log.trueSizes.empty()) << "no RtlGetVersion after a refusal";
    }
}

TEST(WindowsVersionQuery, ArchitectureComesFromGetNativeSystemInfoWhenKernel32HasIt)
{
    // On 5.2 a workstation is the x64 edition only on a 64-bit processor, which only the
    // native query reports to a 32-bit program; to a 64-bit one the plain query does too.
    const bool b64Bit = sizeof(void*) == 8;
    const char* pszPlainRelease = b64Bit ? "Microsoft Windows XP Professional x64 Edition" : "Windows 2003 Server";
    const int nPlainCode = b64Bit ? 105 : 106;
    struct Case {
        const char* pszName;
        bool bKernelByHandle;
        bool bNativeQuery;
        int nNativeCalls;
        int nSystemInfoCalls;
        std::vector<std::string> procNames;
        const char* pszRelease;
        int nCode;
    };
    const Case kCases[] = {
        {"native query found", true, true, 1, 0, {"RtlGetVersion", "GetNativeSystemInfo"},
         "Microsoft Windows XP Professional x64 Edition", 105},
        {"no native query in kernel32", true, false, 0, 1, {"RtlGetVersion", "GetNativeSystemInfo"},
         pszPlainRelease, nPlainCode},
        {"kernel32 not found by handle", false, true, 0, 1, {"RtlGetVersion"}, pszPlainRelease, nPlainCode},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszName);
        QueryCase query;
        query.told = k52Workstation;
        query.real = k52Workstation;
        query.bKernelByHandle = c.bKernelByHandle;
        query.bNativeQuery = c.bNativeQuery;
        char szName[kWindowsNameSize] = {};
        char szVersion[kWindowsVersionSize] = {};
        int nCode = -1;
        {
            PlatformQueryHooks hooks(query);
            ASSERT_TRUE(hooks.Installed());
            EXPECT_TRUE(ClassifyWindowsVersion(szName, &nCode, szVersion));
        }
        EXPECT_STREQ(c.pszRelease, szName);
        EXPECT_EQ(c.nCode, nCode);
        EXPECT_STREQ("5.2.3790", szVersion);
        EXPECT_EQ(c.nNativeCalls, g_log.nNativeCalls);
        EXPECT_EQ(c.nSystemInfoCalls, g_log.nSystemInfoCalls);
        EXPECT_EQ((std::vector<std::string>{"ntdll.dll", "kernel32.dll"}), g_log.moduleNames)
            << "both looked up by handle";
        EXPECT_EQ(c.procNames, g_log.procNames);
    }
}

TEST(WindowsVersionQuery, NtNumbersAreRtlGetVersionsWhereGetVersionExTellsLess)
{
    // GetVersionExA tells a program without a manifest naming later releases "6.2.9200".
    const Numbers kToldWindows8 = {VER_PLATFORM_WIN32_NT, 6, 2, 9200, VER_NT_WORKSTATION};
    // The hexadecimal constant is too large for a signed LONG; the cast turns it into the negative
    // value that marks an NTSTATUS as an error.
    const LONG kStatusInvalidParameter = static_cast<LONG>(0xC000000D);
    struct Case {
        const char* pszName;
        Numbers told;
        Numbers real;
        LONG nTrueStatus;
        bool bNtdllByHandle;
        bool bTrueQuery;
        const char* pszRelease;
        int nCode;
        const char* pszVersion;
        std::vector<std::string> moduleNames;
        size_t nTrueCalls;
    };
    const std::vector<std::string> kBoth = {"ntdll.dll", "kernel32.dll"};
    const std::vector<std::string> kKernelOnly = {"kernel32.dll"};
    // The first two rows take the numbers from RtlGetVersion, and the server row proves that the
    // product type comes along, since GetVersionExA told of a workstation. The next three lose
    // that source in different ways and must fall back to the told 6.2.9200. A failing
    // RtlGetVersion still counts as one call, while one that cannot be found counts as none.
    const Case kCases[] = {
        {"Windows 11 told Windows 8", kToldWindows8, {VER_PLATFORM_WIN32_NT, 10, 0, 22631, VER_NT_WORKSTATION}, 0,
         true, true, "Windows 11", 120, "10.0.22631", kBoth, 1},
        {"a server's product type too", kToldWindows8, {VER_PLATFORM_WIN32_NT, 10, 0, 20348, VER_NT_SERVER}, 0, true,
         true, "Windows Server 2022", 119, "10.0.20348", kBoth, 1},
        {"RtlGetVersion fails", kToldWindows8, kAsPlatform, kStatusInvalidParameter, true, true, "Windows 8", 112,
         "6.2.9200", kBoth, 1},
        {"no RtlGetVersion in ntdll", kToldWindows8, kAsPlatform, 0, true, false, "Windows 8", 112, "6.2.9200",
         kBoth, 0},
        {"ntdll not found by handle", kToldWindows8, kAsPlatform, 0, false, true, "Windows 8", 112, "6.2.9200",
         kBoth, 0},
        {"Windows 9x asks no ntdll", {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222, 0}, kAsPlatform, 0, true, true,
         "Windows 98 SE", 6, "4.10.2222", kKernelOnly, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszName);
        QueryCase query;
        query.told = c.told;
        query.real = c.real;
        query.nTrueStatus = c.nTrueStatus;
        query.bNtdllByHandle = c.bNtdllByHandle;
        query.bTrueQuery = c.bTrueQuery;
        char szName[kWindowsNameSize] = {};
        char szVersion[kWindowsVersionSize] = {};
        int nCode = -1;
        {
            PlatformQueryHooks hooks(query);
            ASSERT_TRUE(hooks.Installed());
            EXPECT_TRUE(ClassifyWindowsVersion(szName, &nCode, szVersion));
        }
        EXPECT_STREQ(c.pszRelease, szName);
        EXPECT_EQ(c.nCode, nCode);
        EXPECT_STREQ(c.pszVersion, szVersion);
        EXPECT_EQ(c.moduleNames, g_log.moduleNames);
        // An assertion, because the next check reads the first element and needs the list to have
        // the expected length.
        ASSERT_EQ(c.nTrueCalls, g_log.trueSizes.size());
        if (c.nTrueCalls != 0) {
            EXPECT_EQ(sizeof(OSVERSIONINFOEXW), g_log.trueSizes[0]) << "the extended record";
        }
    }
}

TEST(WindowsVersionQuery, RefusedQueryLeavesEmptyParenthesesOnTheOperatingSystemLine)
{
    QueryCase refuseBoth;
    refuseBoth.refusedSizes = {sizeof(OSVERSIONINFOEXA), sizeof(OSVERSIONINFOA)};
    std::string text;
    {
        PlatformQueryHooks hooks(refuseBoth);
        ASSERT_TRUE(hooks.Installed());
        // The release is asked for when the report's inputs are gathered, before any fault.
        GatherReportInputs();
    }
    // The hooks are gone by now, so the unknown release in the text can only come from what was
    // gathered earlier; a fresh query here would name the real system.
    text = CaptureReport([](HANDLE hFile) { WriteSystemSection(hFile); });
    // Gathers again with the platform answering, so that later tests in this process do not
    // inherit the refused result. It stands before the assertion on the line count, which would
    // leave the test early on failure and skip it.
    GatherReportInputs();
    std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(11u, lines.size()) << text;
    // The parentheses enclose the version text, which a refused query leaves empty.
    EXPECT_EQ("Operating system:  unknown Windows version ().", lines[2]);
}
