#include "ReportProgramLine.h"

#include <string.h>

#include "ReportHeader.h"

namespace {

inline constexpr char kTimeLineStart[] = "Error occurred at ";
inline constexpr char kRunBy[] = ", run by ";

// The program's path from the report's first bytes, without its " run by" part; FALSE
// when the report has no program line there.
BOOL ReadProgramLine(LPCSTR pszReportPath, LPSTR pszPath, int nSize)
{
    HANDLE hFile = CreateFileA(pszReportPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    static char s_text[kHeaderReadSize + 1];
    DWORD dwRead = 0;
    BOOL bRead = ReadFile(hFile, s_text, kHeaderReadSize, &dwRead, NULL);
    CloseHandle(hFile);
    if (!bRead)
        return FALSE;
    s_text[dwRead] = '\0';
    // Lines start after a line end; a NUL in the report ends what is looked at.
    for (char* pLine = s_text; pLine != NULL && *pLine != '\0';) {
        char* pEnd = strchr(pLine, '\n');
        if (strncmp(pLine, kTimeLineStart, sizeof(kTimeLineStart) - 1) == 0 && pEnd != NULL) {
            char* pProgram = pEnd + 1;
            char* pProgramEnd = strchr(pProgram, '\n');
            if (pProgramEnd == NULL)
                return FALSE;
            *pProgramEnd = '\0';
            char* pRunBy = strstr(pProgram, kRunBy);
            if (pRunBy == NULL || pRunBy - pProgram >= nSize)
                return FALSE;
            lstrcpynA(pszPath, pProgram, static_cast<int>(pRunBy - pProgram) + 1);
            return TRUE;
        }
        pLine = pEnd != NULL ? pEnd + 1 : NULL;
    }
    return FALSE;
}

BOOL IsSameLongPath(LPCSTR pszFirst, LPCSTR pszSecond)
{
    char szFirst[MAX_PATH];
    char szSecond[MAX_PATH];
    DWORD dwFirst = GetLongPathNameA(pszFirst, szFirst, MAX_PATH);
    DWORD dwSecond = GetLongPathNameA(pszSecond, szSecond, MAX_PATH);
    return dwFirst > 0 && dwFirst < MAX_PATH && dwSecond > 0 && dwSecond < MAX_PATH
           && lstrcmpiA(szFirst, szSecond) == 0;
}

}  // namespace

BOOL ReportNamesAnotherProgram(LPCSTR pszReportPath, LPCSTR pszProgramPath)
{
    char szNamed[MAX_PATH];
    if (!ReadProgramLine(pszReportPath, szNamed, MAX_PATH))
        return FALSE;
    return lstrcmpiA(szNamed, pszProgramPath) != 0 && !IsSameLongPath(szNamed, pszProgramPath);
}
