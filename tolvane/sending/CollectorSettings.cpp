#include "CollectorSettings.h"

#include "PathText.h"
#include "UploadForm.h"

void ReadCollectorSettings(LPCSTR pszIniPath, CollectorSettings* pSettings)
{
    ZeroMemory(pSettings, sizeof(*pSettings));
    pSettings->nTimeoutSeconds = kDefaultTimeoutSeconds;

    char szUrl[kCollectorUrlSize + 1];
    DWORD dwLength = GetPrivateProfileStringA("Collector", "Url", "", szUrl, sizeof(szUrl), pszIniPath);
    if (dwLength == 0)
        return;
    // A value that fills the buffer may have been cut: an address Tolvane cannot know.
    if (dwLength >= sizeof(szUrl) - 1 || !ParseCollectorAddress(szUrl, &pSettings->address)) {
        pSettings->state = kCollectorRefused;
        return;
    }
    pSettings->state = kCollectorReady;

    char szCompress[16];
    GetPrivateProfileStringA("Collector", "Compress", "", szCompress, sizeof(szCompress), pszIniPath);
    pSettings->bGzip = lstrcmpiA(szCompress, "gzip") == 0;

    int nSeconds = GetPrivateProfileIntA("Collector", "TimeoutSeconds", kDefaultTimeoutSeconds, pszIniPath);
    if (nSeconds > 0)
        pSettings->nTimeoutSeconds = nSeconds < kLongestTimeoutSeconds ? nSeconds : kLongestTimeoutSeconds;
}

BOOL GetCollectorIniPath(LPSTR pszPath, int nSize)
{
    if (nSize <= 2)
        return FALSE;
    ZeroMemory(pszPath, nSize);
    DWORD dwLength = GetModuleFileNameA(NULL, pszPath, nSize - 2);
    if (dwLength == 0 || dwLength >= static_cast<DWORD>(nSize - 2))
        return FALSE;
    *GetFileNamePart(pszPath) = '\0';
    return AppendText(pszPath, nSize, "Tolvane.ini");
}

void ReadTesterEmail(LPCSTR pszIniPath, LPSTR pszEmail, int nSize)
{
    pszEmail[0] = '\0';
    char szValue[kEmailSize + 1];
    DWORD dwLength = GetPrivateProfileStringA("Tester", "Email", "", szValue, sizeof(szValue), pszIniPath);
    // A value that fills the buffer may have been cut: no address Tolvane can know.
    if (dwLength == 0 || dwLength >= sizeof(szValue) - 1)
        return;
    CleanFormValue(szValue, pszEmail, nSize);
}

BOOL RememberTesterEmail(LPCSTR pszIniPath, LPCSTR pszEmail)
{
    return WritePrivateProfileStringA("Tester", "Email", pszEmail[0] != '\0' ? pszEmail : NULL, pszIniPath);
}
