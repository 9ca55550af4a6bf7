#include "WindowsVersion.h"

namespace {

struct Release {
    LPCSTR pszName;
    int nCode;
};

// Not in mingw-w64's headers.
const DWORD kPlatformWin32Ce = 3;

const Release kUnknown = {"unknown Windows version", 0};

Release ClassifyWin9x(DWORD dwMajor, DWORD dwMinor, DWORD dwBuild)
{
    if (dwMajor != 4)
        return kUnknown;
    if (dwMinor < 10) {
        if (dwBuild == 950)
            return {"Windows 95", 1};
        if (dwBuild >= 951 && dwBuild <= 1080)
            return {"Windows 95 SP1", 2};
        if (dwBuild > 1080)
            return {"Windows 95 OSR2", 3};
        return kUnknown;
    }
    if (dwMinor == 10) {
        if (dwBuild == 1998)
            return {"Windows 98", 4};
        if (dwBuild >= 1999 && dwBuild <= 2182)
            return {"Windows 98 SP1", 5};
        if (dwBuild >= 2183)
            return {"Windows 98 SE", 6};
        return kUnknown;
    }
    if (dwMinor == 90)
        return {"Windows ME", 7};
    return kUnknown;
}

// Windows 10, 11 and the servers from 2016 on all report 10.0; the build tells them apart.
Release ClassifyNt10(bool bWorkstation, DWORD dwBuild)
{
    if (bWorkstation)
        return dwBuild >= 22000 ? Release{"Windows 11", 120} : Release{"Windows 10", 116};
    if (dwBuild >= 26100)
        return {"Windows Server 2025", 121};
    if (dwBuild >= 20348)
        return {"Windows Server 2022", 119};
    if (dwBuild >= 17763)
        return {"Windows Server 2019", 118};
    return {"Windows Server 2016", 117};
}

Release ClassifyNt(const OSVERSIONINFOEXA& info, DWORD dwBuild, WORD wProcessorArchitecture, int nServerR2)
{
    DWORD dwMajor = info.dwMajorVersion;
    DWORD dwMinor = info.dwMinorVersion;
    bool bWorkstation = info.wProductType == VER_NT_WORKSTATION;
    if (dwMajor == 3 && dwMinor == 51)
        return {"Windows NT 3.51", 101};
    if (dwMajor == 4 && dwMinor == 0)
        return {"Windows NT 4", 102};
    if (dwMajor == 5 && dwMinor == 0)
        return {"Windows 2000", 103};
    if (dwMajor == 5 && dwMinor == 1)
        return {"Windows XP", 104};
    if (dwMajor == 5 && dwMinor == 2) {
        if (nServerR2 != 0)
            return {"Windows 2003 Server R2", 107};
        if (info.wProductType == VER_NT_WORKSTATION && wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64)
            return {"Microsoft Windows XP Professional x64 Edition", 105};
        return {"Windows 2003 Server", 106};
    }
    if (dwMajor == 6 && dwMinor == 0)
        return bWorkstation ? Release{"Windows Vista", 108} : Release{"Windows Server Longhorn", 109};
    if (dwMajor == 6 && dwMinor == 1)
        return bWorkstation ? Release{"Windows 7", 110} : Release{"Windows Server 2008 R2", 111};
    if (dwMajor == 6 && dwMinor == 2)
        return bWorkstation ? Release{"Windows 8", 112} : Release{"Windows Server 2012", 113};
    if (dwMajor == 6 && dwMinor == 3)
        return bWorkstation ? Release{"Windows 8.1", 114} : Release{"Windows Server 2012 R2", 115};
    if (dwMajor == 10 && dwMinor == 0)
        return ClassifyNt10(bWorkstation, dwBuild);
    return kUnknown;
}

// GetVersionExA tells a program whose manifest declares no later release that Windows 8.1
// and everything after it are 6.2.9200. RtlGetVersion is not told less. A library cannot
// rely on the manifest of the program it is linked into, so the numbers come from ntdll;
// it is looked up because Windows 9x has none. Without it, or when it fails, the record
// keeps what GetVersionExA reported.
void TakeTrueVersion(OSVERSIONINFOEXA* pInfo)
{
    HMODULE hNtdll = GetModuleHandleA("ntdll.dll");
    if (!hNtdll)
        return;
    typedef LONG(WINAPI * RtlGetVersionFn)(OSVERSIONINFOEXW*);
    RtlGetVersionFn pfnTrue =
        reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(hNtdll, "RtlGetVersion")));
    if (!pfnTrue)
        return;
    OSVERSIONINFOEXW trueInfo;
    ZeroMemory(&trueInfo, sizeof(trueInfo));
    trueInfo.dwOSVersionInfoSize = sizeof(trueInfo);
    if (pfnTrue(&trueInfo) != 0)  // not STATUS_SUCCESS
        return;
    pInfo->dwMajorVersion = trueInfo.dwMajorVersion;
    pInfo->dwMinorVersion = trueInfo.dwMinorVersion;
    pInfo->dwBuildNumber = trueInfo.dwBuildNumber;
    pInfo->wProductType = trueInfo.wProductType;
}

}  // namespace

int ClassifyVersionRecord(const OSVERSIONINFOEXA& info, WORD wProcessorArchitecture, int nServerR2,
                          LPSTR pszName, LPSTR pszVersion)
{
    // Windows 9x keeps the major and minor version in the high half of the build number.
    DWORD dwBuild = LOWORD(info.dwBuildNumber);
    wsprintfA(pszVersion, "%u.%u.%u", info.dwMajorVersion, info.dwMinorVersion, dwBuild);

    Release release = kUnknown;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        release = ClassifyWin9x(info.dwMajorVersion, info.dwMinorVersion, dwBuild);
    else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT)
        release = ClassifyNt(info, dwBuild, wProcessorArchitecture, nServerR2);
    else if (info.dwPlatformId == kPlatformWin32Ce)
        release = {"Windows CE", 201};

    lstrcpynA(pszName, release.pszName, kWindowsNameSize);
    return release.nCode;
}

BOOL ClassifyWindowsVersion(LPSTR pszName, int* pnCode, LPSTR pszVersion)
{
    lstrcpynA(pszName, kUnknown.pszName, kWindowsNameSize);
    *pnCode = 0;

    OSVERSIONINFOEXA info;
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) {
        // Systems before NT 4 SP6 know only the plain record; the product type stays 0.
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info)))
            return FALSE;
    }
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT)
        TakeTrueVersion(&info);

    // The native query tells a 32-bit program on a 64-bit system the real architecture;
    // it is looked up because older systems lack it.
    SYSTEM_INFO systemInfo;
    ZeroMemory(&systemInfo, sizeof(systemInfo));
    typedef void(WINAPI * GetNativeSystemInfoFn)(LPSYSTEM_INFO);
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    GetNativeSystemInfoFn pfnNative =
        hKernel ? reinterpret_cast<GetNativeSystemInfoFn>(
                      reinterpret_cast<void*>(GetProcAddress(hKernel, "GetNativeSystemInfo")))
                : NULL;
    if (pfnNative)
        pfnNative(&systemInfo);
    else
        GetSystemInfo(&systemInfo);

    int nServerR2 = 0;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 5 && info.dwMinorVersion == 2)
        nServerR2 = GetSystemMetrics(SM_SERVERR2);

    *pnCode = ClassifyVersionRecord(info, systemInfo.wProcessorArchitecture, nServerR2, pszName, pszVersion);
    return TRUE;
}
