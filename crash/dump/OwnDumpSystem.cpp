#include "OwnDumpSystem.h"

#include <cpuid.h>

extern "C" LONG NTAPI RtlGetVersion(OSVERSIONINFOEXW* pVersion);

ULONGLONG TicksOf(const FILETIME& ft)
{
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

namespace {

const ULONGLONG kFileTimeOf1970 = 116444736000000000ULL;
const ULONGLONG kFileTicksPerSecond = 10000000ULL;

DWORD UnixTimeOf(const FILETIME& ft)
{
    ULONGLONG nTicks = TicksOf(ft);
    return nTicks > kFileTimeOf1970 ? static_cast<DWORD>((nTicks - kFileTimeOf1970) / kFileTicksPerSecond) : 0;
}

void FillProcessorIdentity(CPU_INFORMATION* pCpu)
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0)
        return;
    pCpu->X86CpuInfo.VendorId[0] = ebx;
    pCpu->X86CpuInfo.VendorId[1] = edx;
    pCpu->X86CpuInfo.VendorId[2] = ecx;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        pCpu->X86CpuInfo.VersionInformation = eax;
        pCpu->X86CpuInfo.FeatureInformation = edx;
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0)
        pCpu->X86CpuInfo.AMDExtendedCpuFeatures = edx;
}

// What the platform's writer gives for a processor other than x86 (AMD64 among them):
// a bit for each feature the system reports, by its PF_ number.
void FillProcessorFeatures(CPU_INFORMATION* pCpu)
{
    const DWORD kFeatureBits = 8 * sizeof(pCpu->OtherCpuInfo.ProcessorFeatures);
    for (DWORD i = 0; i < kFeatureBits; ++i) {
        if (IsProcessorFeaturePresent(i))
            pCpu->OtherCpuInfo.ProcessorFeatures[i / 64] |= 1ULL << (i % 64);
    }
}

}  // namespace

void FillSystemInfo(MINIDUMP_SYSTEM_INFO* pInfo, LPWSTR pszServicePack, int* pnChars)
{
    ZeroMemory(pInfo, sizeof(*pInfo));
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    pInfo->ProcessorArchitecture = system.wProcessorArchitecture;
    pInfo->ProcessorLevel = system.wProcessorLevel;
    pInfo->ProcessorRevision = system.wProcessorRevision;
    pInfo->NumberOfProcessors = static_cast<UCHAR>(system.dwNumberOfProcessors);
    if (system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL)
        FillProcessorIdentity(&pInfo->Cpu);
    else
        FillProcessorFeatures(&pInfo->Cpu);

    // The release as it is, not as a program without a manifest is told.
    OSVERSIONINFOEXW version;
    ZeroMemory(&version, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    *pnChars = 0;
    pszServicePack[0] = L'\0';
    if (RtlGetVersion(&version) != 0)
        return;
    pInfo->ProductType = version.wProductType;
    pInfo->MajorVersion = version.dwMajorVersion;
    pInfo->MinorVersion = version.dwMinorVersion;
    pInfo->BuildNumber = version.dwBuildNumber;
    pInfo->PlatformId = version.dwPlatformId;
    pInfo->SuiteMask = version.wSuiteMask;
    // Terminal Services' flag is set on every release since XP; Wine's RtlGetVersion
    // leaves the mask empty, where its own dump writer sets that flag.
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
        (version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1)))
        pInfo->SuiteMask |= VER_SUITE_TERMINAL;
    int nChars = 0;
    while (nChars < kServicePackChars - 1 && nChars < 128 && version.szCSDVersion[nChars] != L'\0') {
        pszServicePack[nChars] = version.szCSDVersion[nChars];
        ++nChars;
    }
    pszServicePack[nChars] = L'\0';
    *pnChars = nChars;
}

DWORD CurrentUnixTime()
{
    FILETIME ftNow;
    GetSystemTimeAsFileTime(&ftNow);
    return UnixTimeOf(ftNow);
}

void FillMiscInfo(MINIDUMP_MISC_INFO* pInfo)
{
    ZeroMemory(pInfo, sizeof(*pInfo));
    pInfo->SizeOfInfo = sizeof(*pInfo);
    pInfo->Flags1 = MINIDUMP_MISC1_PROCESS_ID;
    pInfo->ProcessId = GetCurrentProcessId();
    FILETIME ftCreation, ftExit, ftKernel, ftUser;
    if (!GetProcessTimes(GetCurrentProcess(), &ftCreation, &ftExit, &ftKernel, &ftUser))
        return;
    pInfo->Flags1 |= MINIDUMP_MISC1_PROCESS_TIMES;
    pInfo->ProcessCreateTime = UnixTimeOf(ftCreation);
    pInfo->ProcessUserTime = static_cast<ULONG32>(TicksOf(ftUser) / kFileTicksPerSecond);
    pInfo->ProcessKernelTime = static_cast<ULONG32>(TicksOf(ftKernel) / kFileTicksPerSecond);
}
