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

Release ClassifyNt(const OSVERSIONINFOEXA& info, WORD wProcessorArchitecture, int nServerR2)
{
    DWORD dwMajor = info.dwMajorVersion;
    DWORD dwMinor = info.dwMinorVersion;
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
    if (dwMajor == 6 && dwMinor == 0) {
        if (info.wProductType == VER_NT_WORKSTATION)
            return {"Windows Vista", 108};
        return {"Windows Server Longhorn", 109};
    }
    return kUnknown;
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
        release = ClassifyNt(info, wProcessorArchitecture, nServerR2);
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
