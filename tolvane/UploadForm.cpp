#include "UploadForm.h"

#include <ntsecapi.h>
#include <stdio.h>

namespace {

// 128 random bits: a boundary that no file can be expected to hold.
void MakeBoundary(LPSTR pszBoundary, int nSize)
{
    BYTE random[16] = {};
    RtlGenRandom(random, sizeof(random));
    int nLength = snprintf(pszBoundary, nSize, "TolvaneFormBoundary");
    for (int i = 0; i < static_cast<int>(sizeof(random)) && nLength + 2 < nSize; ++i)
        nLength += snprintf(pszBoundary + nLength, nSize - nLength, "%02x", random[i]);
}

}  // namespace

void CleanFormValue(LPCSTR pszValue, LPSTR pszClean, int nSize)
{
    int nLength = 0;
    // Dropped characters do not count towards the size; a longer value is cut to nSize - 1 bytes.
    for (LPCSTR p = pszValue; *p != '\0' && nLength < nSize - 1; ++p) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if (ch >= 0x20 && ch != 0x7F && ch != '"')
            pszClean[nLength++] = static_cast<char>(ch);
    }
    pszClean[nLength] = '\0';
}

void MakeUploadForm(const ReportProduct* pProduct, UploadForm* pForm)
{
    ZeroMemory(pForm, sizeof(*pForm));
    char szBoundary[64];
    MakeBoundary(szBoundary, sizeof(szBoundary));
    char szName[kProductTextSize];
    char szVersion[kProductTextSize];
    CleanFormValue(pProduct->szName, szName, sizeof(szName));
    CleanFormValue(pProduct->szVersion, szVersion, sizeof(szVersion));

    snprintf(pForm->szContentType, sizeof(pForm->szContentType), "Content-Type: multipart/form-data; boundary=%s",
             szBoundary);
    snprintf(pForm->szHead, sizeof(pForm->szHead),
              "--%s\r\n"
              "Content-Disposition: form-data; name=\"prod\"\r\n\r\n"
              "%s\r\n"
              "--%s\r\n"
              "Content-Disposition: form-data; name=\"ver\"\r\n\r\n"
              "%s\r\n"
              "--%s\r\n"
              "Content-Disposition: form-data; name=\"upload_file_minidump\"; filename=\"Crash.dmp\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\n",
              szBoundary, szName, szBoundary, szVersion, szBoundary);
    snprintf(pForm->szMiddle, sizeof(pForm->szMiddle),
              "\r\n--%s\r\n"
              "Content-Disposition: form-data; name=\"upload_file_errorlog\"; filename=\"ErrorLog.txt\"\r\n"
              "Content-Type: text/plain\r\n\r\n",
              szBoundary);
    snprintf(pForm->szTail, sizeof(pForm->szTail), "\r\n--%s--\r\n", szBoundary);
}
