#include "ReportInputs.h"

#include "CrashFolder.h"
#include "PathText.h"
#include "ReporterProcess.h"

namespace {

// GetModuleFileNameA gets two chars less than the buffer, so the text stays terminated.
const int kModuleNameSpare = 2;

ReportInputs g_inputs;
LONG g_bGathered;

void GetExecutablePath(LPSTR pszBuffer, int nSize)
{
    ZeroMemory(pszBuffer, nSize);
    if (GetModuleFileNameA(NULL, pszBuffer, nSize - kModuleNameSpare) == 0)
        lstrcpyA(pszBuffer, "Unknown");
}

// The code page's spelling of the wide text, FALSE when it has no spelling for a char.
BOOL SpellInCodePage(LPCWSTR pszText, LPSTR pszBuffer, int nSize)
{
    BOOL bUsedDefault = FALSE;
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, pszText, -1, pszBuffer, nSize, NULL, &bUsedDefault) > 0
           && !bUsedDefault;
}

WCHAR s_wszShortPath[kInputLongestSize];
char s_szSpelt[kInputLongestSize];

// GetModuleFileNameA gives question marks for what the code page can't spell, a path that
// opens nothing: the short form is given instead where the code page spells that one.
void SpellExecutablePath(ReportInputs* pInputs)
{
    if (pInputs->wszExePath[0] == L'\0' || SpellInCodePage(pInputs->wszExePath, s_szSpelt, kInputLongestSize))
        return;
    DWORD dwShort = GetShortPathNameW(pInputs->wszExePath, s_wszShortPath, kInputLongestSize);
    if (dwShort == 0 || dwShort >= static_cast<DWORD>(kInputLongestSize)
        || !SpellInCodePage(s_wszShortPath, s_szSpelt, kInputLongestSize - kModuleNameSpare))
        return;
    lstrcpynA(pInputs->szExePath, s_szSpelt, kInputLongestSize);
    lstrcpynA(pInputs->szExePathLine, s_szSpelt, kInputLongPathSize - kModuleNameSpare);
}

void GatherProgramNames(ReportInputs* pInputs)
{
    ZeroMemory(pInputs->wszExePath, sizeof(pInputs->wszExePath));
    if (GetModuleFileNameW(NULL, pInputs->wszExePath, kInputLongestSize - kModuleNameSpare) == 0)
        pInputs->wszExePath[0] = L'\0';
    GetExecutablePath(pInputs->szExePath, kInputLongestSize);
    GetExecutablePath(pInputs->szExePathLine, kInputLongPathSize);
    SpellExecutablePath(pInputs);
    if (pInputs->wszExePath[0] == L'\0' || !MakeProgramStoreName(pInputs->wszExePath, pInputs->szStoreName))
        pInputs->szStoreName[0] = '\0';

    lstrcpyA(pInputs->szExeDir, pInputs->szExePath);
    char* pszLastBackslash = FindLastChar(pInputs->szExeDir, '\\');
    if (pszLastBackslash)
        *pszLastBackslash = '\0';

    lstrcpynA(pInputs->szProgramName, GetFileNamePart(pInputs->szExePath), kInputPathSize);
    char* pszLastDot = FindLastChar(pInputs->szProgramName, '.');
    if (pszLastDot)
        *pszLastDot = '\0';
}

void GatherUserName(ReportInputs* pInputs)
{
    ZeroMemory(pInputs->szUserName, kInputUserSize);
    DWORD dwUserSize = kInputUserSize - 2;
    if (!GetUserNameA(pInputs->szUserName, &dwUserSize))
        lstrcpyA(pInputs->szUserName, "Unknown");
}

// The reporter starts from the executable's own directory; its application name is the
// full path, so the platform never tries the prefixes of a directory with spaces as
// programs. Without the executable's path there is no directory: "Unknown\Tolvane.exe"
// would be a relative path, and the current directory would pick the program.
void GatherReporterCommand(ReportInputs* pInputs)
{
    pInputs->wszReporterApplication[0] = L'\0';
    pInputs->wszReporterCommandLine[0] = L'\0';
    pInputs->bReporterKnown = FALSE;
    LPCWSTR pszFileName = GetWideFileNamePart(pInputs->wszExePath);
    if (pszFileName == pInputs->wszExePath)
        return;
    // The folder without its last backslash.
    int nFolder = static_cast<int>(pszFileName - pInputs->wszExePath);
    lstrcpynW(pInputs->wszReporterApplication, pInputs->wszExePath, nFolder);
    lstrcpynW(pInputs->wszReporterCommandLine, pInputs->wszExePath, nFolder);
    pInputs->bReporterKnown =
        AppendWide(pInputs->wszReporterApplication, kInputLongestSize, L"\\Tolvane.exe") &&
        AppendWide(pInputs->wszReporterCommandLine, kInputLongestSize, L"\\Tolvane \"") &&
        AppendWide(pInputs->wszReporterCommandLine, kInputLongestSize, pszFileName) &&
        AppendWide(pInputs->wszReporterCommandLine, kInputLongestSize, L"\"");
}

// A folder path that does not fit stays empty: its NT path then names nothing, and the
// report fails as it would with the DOS path.
void GatherCrashPaths(ReportInputs* pInputs)
{
    char szPath[MAX_PATH];
    if (!GetCrashFolder(szPath, MAX_PATH))
        szPath[0] = '\0';
    MakeNtPath(szPath, pInputs->wszCrashFolder);
    if (!GetCrashSubfolder(szPath, MAX_PATH))
        szPath[0] = '\0';
    MakeNtPath(szPath, pInputs->wszCrashSubfolder);
    if (!GetCrashFilePath(szPath, MAX_PATH, kReportFileName))
        szPath[0] = '\0';
    MakeNtPath(szPath, pInputs->wszReportPath);
    if (!GetCrashFilePath(szPath, MAX_PATH, kDumpFileName))
        szPath[0] = '\0';
    MakeNtPath(szPath, pInputs->wszDumpPath);
}

void GatherWindowsRelease(ReportInputs* pInputs)
{
    ZeroMemory(pInputs->szWindowsName, sizeof(pInputs->szWindowsName));
    ZeroMemory(pInputs->szWindowsVersion, sizeof(pInputs->szWindowsVersion));
    int nCode = 0;
    ClassifyWindowsVersion(pInputs->szWindowsName, &nCode, pInputs->szWindowsVersion);
}

}  // namespace

void MakeNtPath(LPCSTR pszDosPath, LPWSTR pszNtPath)
{
    pszNtPath[0] = L'\0';
    if (pszDosPath[0] == '\0')
        return;
    char szFull[MAX_PATH];
    DWORD dwLength = GetFullPathNameA(pszDosPath, MAX_PATH, szFull, NULL);
    if (dwLength == 0 || dwLength >= MAX_PATH)
        return;
    WCHAR wszFull[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, szFull, -1, wszFull, MAX_PATH) == 0)
        return;
    LPCWSTR pszRest = wszFull;
    LPCWSTR pszPrefix = L"\\??\\";
    if (wszFull[0] == L'\\' && wszFull[1] == L'\\') {
        // "\\?\C:\..." is an NT path already; "\\server\share" is a share.
        if (wszFull[2] == L'?' && wszFull[3] == L'\\') {
            pszRest = wszFull + 4;
        } else {
            pszRest = wszFull + 2;
            pszPrefix = L"\\??\\UNC\\";
        }
    }
    if (!AppendWide(pszNtPath, kNtPathSize, pszPrefix) || !AppendWide(pszNtPath, kNtPathSize, pszRest))
        pszNtPath[0] = L'\0';
}

void GatherReportInputs()
{
    GatherProgramNames(&g_inputs);
    GatherUserName(&g_inputs);
    GatherWindowsRelease(&g_inputs);
    GatherCrashPaths(&g_inputs);
    GatherReporterCommand(&g_inputs);
    InterlockedExchange(&g_bGathered, 1);
}

const ReportInputs* GetReportInputs()
{
    if (!g_bGathered)
        GatherReportInputs();
    return &g_inputs;
}

BOOL PrepareReporterFromInputs()
{
    const ReportInputs* pInputs = GetReportInputs();
    return pInputs->bReporterKnown &&
           PrepareReporterProcess(pInputs->wszReporterApplication, pInputs->wszReporterCommandLine);
}
