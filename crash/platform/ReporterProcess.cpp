#include "ReporterProcess.h"

#include "ThreadBlock.h"

#include <winternl.h>

namespace {

// The process-creation structures of ntdll, as the system call takes them.
struct CreationAttribute {
    ULONG_PTR nAttribute;
    SIZE_T nSize;
    ULONG_PTR nValue;
    SIZE_T* pnReturnLength;
};

struct CreationAttributes {
    SIZE_T nTotalLength;
    CreationAttribute imageName;
};

struct CreationInfo {
    SIZE_T nSize;
    int nState;
    union {
        struct {
            ULONG nInitFlags;
            ACCESS_MASK nAdditionalFileAccess;
        } initial;
        struct {
            HANDLE hFile;
        } failedSection;
        struct {
            HANDLE hOptionsKey;
        } failedName;
        struct {
            ULONG nOutputFlags;
            HANDLE hFile;
            HANDLE hSection;
            ULONGLONG nParametersNative;
            ULONG nParametersWow64;
            ULONG nParameterFlags;
            ULONGLONG nPebNative;
            ULONG nPebWow64;
            ULONGLONG nManifestAddress;
            ULONG nManifestSize;
        } success;
    };
};

const ULONG_PTR kImageNameAttribute = 0x20005;  // PsAttributeImageName, an input
const int kFailedOnSection = 2;
const int kFailedOnName = 5;
const int kCreated = 6;
const ULONG kParametersNormalized = 0x1;

// The fields of the process parameters used here (Vista and later).
#ifdef _WIN64
const int kEnvironmentOffset = 0x80;
const int kWindowFlagsOffset = 0xA4;
const int kShowWindowOffset = 0xA8;
const int kDesktopOffset = 0xC0;
const int kEnvironmentSizeOffset = 0x3F0;
const int kOwnParametersOffset = 0x20;
#else
const int kEnvironmentOffset = 0x48;
const int kWindowFlagsOffset = 0x68;
const int kShowWindowOffset = 0x6C;
const int kDesktopOffset = 0x78;
const int kEnvironmentSizeOffset = 0x290;
const int kOwnParametersOffset = 0x10;
#endif

typedef NTSTATUS(NTAPI* CreateUserProcessFn)(PHANDLE, PHANDLE, ACCESS_MASK, ACCESS_MASK, PVOID, PVOID, ULONG, ULONG,
                                             PVOID, CreationInfo*, CreationAttributes*);
typedef NTSTATUS(NTAPI* CreateParametersFn)(PVOID*, PUNICODE_STRING, PUNICODE_STRING, PUNICODE_STRING,
                                            PUNICODE_STRING, PVOID, PUNICODE_STRING, PUNICODE_STRING,
                                            PUNICODE_STRING, PUNICODE_STRING, ULONG);
typedef PVOID(NTAPI* ParametersFn)(PVOID);

CreateUserProcessFn g_pfnCreateUserProcess;
BYTE* g_pParameters;  // in the prepared view; NULL when nothing was prepared
CreationAttributes g_attributes;

template <class T>
T& FieldAt(BYTE* pBase, int nOffset)
{
    return *reinterpret_cast<T*>(pBase + nOffset);
}

// The program's own parameters, as the process environment block holds them.
BYTE* OwnParameters()
{
    return FieldAt<BYTE*>(CurrentProcessBlockAddress(), kOwnParametersOffset);
}

template <class Fn>
Fn NtdllFunction(LPCSTR pszName)
{
    HMODULE hNtdll = GetModuleHandleA("ntdll.dll");
    return hNtdll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(hNtdll, pszName))) : NULL;
}

// The environment's bytes: what the platform says, else up to its closing empty string.
SIZE_T EnvironmentBytes(BYTE* pParameters)
{
    SIZE_T nSize = FieldAt<SIZE_T>(pParameters, kEnvironmentSizeOffset);
    if (nSize != 0)
        return nSize;
    const WCHAR* pEnvironment = FieldAt<const WCHAR*>(pParameters, kEnvironmentOffset);
    if (pEnvironment == NULL)
        return 0;
    const WCHAR* p = pEnvironment;
    while (p[0] != L'\0' || p[1] != L'\0')
        ++p;
    return (p + 2 - pEnvironment) * sizeof(WCHAR);
}

SIZE_T RoundUp(SIZE_T nSize) { return (nSize + 15) & ~static_cast<SIZE_T>(15); }

// Parameters, environment and the image's NT path moved into a view of their own: a
// heap block could be overwritten by the very overrun that crashes the program.
BOOL KeepOutsideTheHeap(BYTE* pParameters, const UNICODE_STRING& ntImage)
{
    ParametersFn pfnDenormalize = NtdllFunction<ParametersFn>("RtlDeNormalizeProcessParams");
    ParametersFn pfnNormalize = NtdllFunction<ParametersFn>("RtlNormalizeProcessParams");
    if (pfnDenormalize == NULL || pfnNormalize == NULL)
        return FALSE;
    SIZE_T nBlock = RoundUp(FieldAt<ULONG>(pParameters, 0));
    SIZE_T nEnvironment = EnvironmentBytes(pParameters);
    SIZE_T nTotal = nBlock + RoundUp(nEnvironment) + ntImage.Length + sizeof(WCHAR);
    HANDLE hMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, nTotal, NULL);
    if (hMapping == NULL)
        return FALSE;
    BYTE* pView = static_cast<BYTE*>(MapViewOfFile(hMapping, FILE_MAP_WRITE, 0, 0, nTotal));
    CloseHandle(hMapping);  // the view keeps the memory
    if (pView == NULL)
        return FALSE;

    // Offsets in place of the strings' addresses while the block moves.
    pfnDenormalize(pParameters);
    CopyMemory(pView, pParameters, FieldAt<ULONG>(pParameters, 0));
    pfnNormalize(pParameters);
    pfnNormalize(pView);
    BYTE* pEnvironment = pView + nBlock;
    if (nEnvironment != 0)
        CopyMemory(pEnvironment, FieldAt<BYTE*>(pParameters, kEnvironmentOffset), nEnvironment);
    FieldAt<BYTE*>(pView, kEnvironmentOffset) = nEnvironment != 0 ? pEnvironment : NULL;

    WCHAR* pszImage = reinterpret_cast<WCHAR*>(pEnvironment + RoundUp(nEnvironment));
    CopyMemory(pszImage, ntImage.Buffer, ntImage.Length);
    g_attributes.nTotalLength = sizeof(g_attributes);
    g_attributes.imageName.nAttribute = kImageNameAttribute;
    g_attributes.imageName.nSize = ntImage.Length;
    g_attributes.imageName.nValue = reinterpret_cast<ULONG_PTR>(pszImage);
    g_attributes.imageName.pnReturnLength = NULL;
    g_pParameters = pView;
    return TRUE;
}

// As CreateProcessW gives them: the program's own desktop, the application as the window
// title, the window shown.
BOOL BuildParameters(const UNICODE_STRING& application, const UNICODE_STRING& commandLine)
{
    CreateParametersFn pfnCreate = NtdllFunction<CreateParametersFn>("RtlCreateProcessParametersEx");
    ParametersFn pfnDestroy = NtdllFunction<ParametersFn>("RtlDestroyProcessParameters");
    if (pfnCreate == NULL || pfnDestroy == NULL)
        return FALSE;
    BYTE* pOwn = OwnParameters();
    UNICODE_STRING desktop = FieldAt<UNICODE_STRING>(pOwn, kDesktopOffset);
    UNICODE_STRING title = application;
    PVOID pCreated = NULL;
    if (!NT_SUCCESS(pfnCreate(&pCreated, const_cast<PUNICODE_STRING>(&application), NULL, NULL,
                              const_cast<PUNICODE_STRING>(&commandLine), NULL, &title, &desktop, NULL, NULL,
                              kParametersNormalized)))
        return FALSE;
    BYTE* pParameters = static_cast<BYTE*>(pCreated);
    FieldAt<ULONG>(pParameters, kWindowFlagsOffset) = STARTF_USESHOWWINDOW;
    FieldAt<ULONG>(pParameters, kShowWindowOffset) = SW_SHOW;

    UNICODE_STRING ntImage = {};
    BOOL bKept = RtlDosPathNameToNtPathName_U(application.Buffer, &ntImage, NULL, NULL) &&
                 KeepOutsideTheHeap(pParameters, ntImage);
    if (ntImage.Buffer != NULL)
        RtlFreeUnicodeString(&ntImage);
    pfnDestroy(pParameters);
    return bKept;
}

void CloseIfOpen(HANDLE hHandle)
{
    if (hHandle != NULL)
        CloseHandle(hHandle);
}

}  // namespace

BOOL PrepareReporterProcess(LPCWSTR pszApplication, LPCWSTR pszCommandLine)
{
    g_pfnCreateUserProcess = NtdllFunction<CreateUserProcessFn>("NtCreateUserProcess");
    if (g_pfnCreateUserProcess == NULL || g_pParameters != NULL)
        return g_pParameters != NULL;
    UNICODE_STRING application;
    UNICODE_STRING commandLine;
    RtlInitUnicodeString(&application, pszApplication);
    RtlInitUnicodeString(&commandLine, pszCommandLine);
    return BuildParameters(application, commandLine);
}

// No heap here, and no PEB lock: everything was made at install.
BOOL StartPreparedReporter()
{
    if (g_pParameters == NULL)
        return FALSE;
    CreationInfo info;
    ZeroMemory(&info, sizeof(info));
    info.nSize = sizeof(info);
    HANDLE hProcess = NULL;
    HANDLE hThread = NULL;
    NTSTATUS status = g_pfnCreateUserProcess(&hProcess, &hThread, PROCESS_ALL_ACCESS, THREAD_ALL_ACCESS, NULL, NULL,
                                             0, 0, g_pParameters, &info, &g_attributes);
    // The handles the call leaves open are the caller's, which CreateProcess closes too.
    if (info.nState == kCreated) {
        CloseIfOpen(info.success.hFile);
        CloseIfOpen(info.success.hSection);
    } else if (info.nState == kFailedOnSection) {
        CloseIfOpen(info.failedSection.hFile);
    } else if (info.nState == kFailedOnName) {
        CloseIfOpen(info.failedName.hOptionsKey);
    }
    if (!NT_SUCCESS(status))
        return FALSE;
    CloseIfOpen(hProcess);
    CloseIfOpen(hThread);
    return TRUE;
}
