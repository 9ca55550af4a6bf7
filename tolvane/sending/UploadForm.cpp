#include "UploadForm.h"

#include <ntsecapi.h>
#include <stdio.h>

namespace {

// 128 random bits: a boundary that no file can be expected to hold.
BOOL MakeBoundary(LPSTR pszBoundary, int nSize)
{
    BYTE random[16] = {};
    if (!RtlGenRandom(random, sizeof(random)))
        return FALSE;
    int nLength = snprintf(pszBoundary, nSize, "TolvaneFormBoundary");
    for (int i = 0; i < static_cast<int>(sizeof(random)) && nLength + 2 < nSize; ++i)
        nLength += snprintf(pszBoundary + nLength, nSize - nLength, "%02x", random[i]);
    SecureZeroMemory(random, sizeof(random));
    return TRUE;
}

// Appends a text part; FALSE when the head is full.
BOOL AppendField(LPSTR pszHead, int nSize, LPCSTR pszBoundary, LPCSTR pszName, LPCSTR pszValue)
{
    int nLength = lstrlenA(pszHead);
    int nWritten = snprintf(pszHead + nLength, nSize - nLength,
                            "--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n", pszBoundary,
                            pszName, pszValue);
    return nWritten > 0 && nWritten < nSize - nLength;
}

}  // namespace

void CleanComments(LPCSTR pszValue, LPSTR pszClean, int nSize)
{
    int nLength = 0;
    for (LPCSTR p = pszValue; *p != '\0' && nLength < nSize - 1; ++p) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if (ch >= 0x20 ? ch != 0x7F : (ch == '\r' || ch == '\n' || ch == '\t'))
            pszClean[nLength++] = static_cast<char>(ch);
    }
    pszClean[nLength] = '\0';
}

void CleanFormValue(LPCSTR pszValue, LPSTR pszClean, int nSize)
{
    int nLength = 0;
    for (LPCSTR p = pszValue; *p != '\0' && nLength < nSize - 1; ++p) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if (ch >= 0x20 && ch != 0x7F && ch != '"')
            pszClean[nLength++] = static_cast<char>(ch);
    }
    pszClean[nLength] = '\0';
}

BOOL MakeUploadForm(const FormFields* pFields, BOOL bCompressedDump, UploadForm* pForm)
{
    ZeroMemory(pForm, sizeof(*pForm));
    char szBoundary[64];
    if (!MakeBoundary(szBoundary, sizeof(szBoundary)))
        return FALSE;
    char szName[kProductTextSize];
    char szVersion[kProductTextSize];
    char szComments[kCommentsSize];
    char szEmail[kEmailSize];
    CleanFormValue(pFields->product.szName, szName, sizeof(szName));
    CleanFormValue(pFields->product.szVersion, szVersion, sizeof(szVersion));
    CleanComments(pFields->szComments, szComments, sizeof(szComments));
    CleanFormValue(pFields->szEmail, szEmail, sizeof(szEmail));

    const int nHead = sizeof(pForm->szHead);
    BOOL bMade = AppendField(pForm->szHead, nHead, szBoundary, "prod", szName)
                 && AppendField(pForm->szHead, nHead, szBoundary, "ver", szVersion)
                 && (szComments[0] == '\0' || AppendField(pForm->szHead, nHead, szBoundary, "comments", szComments))
                 && (szEmail[0] == '\0' || AppendField(pForm->szHead, nHead, szBoundary, "email", szEmail))
                 && (!pFields->bReportCut || AppendField(pForm->szHead, nHead, szBoundary, kReportCutField, "1"));
    int nLength = lstrlenA(pForm->szHead);
    int nWritten = snprintf(pForm->szHead + nLength, nHead - nLength,
                            "--%s\r\n"
                            "Content-Disposition: form-data; name=\"upload_file_minidump\"; filename=\"%s\"\r\n"
                            "Content-Type: %s\r\n\r\n",
                            szBoundary, bCompressedDump ? kCompressedDumpFileName : kDumpFileName,
                            bCompressedDump ? "application/gzip" : "application/octet-stream");
    bMade = bMade && nWritten > 0 && nWritten < nHead - nLength;
    snprintf(pForm->szContentType, sizeof(pForm->szContentType), "Content-Type: multipart/form-data; boundary=%s",
             szBoundary);
    snprintf(pForm->szMiddle, sizeof(pForm->szMiddle),
             "\r\n--%s\r\n"
             "Content-Disposition: form-data; name=\"upload_file_errorlog\"; filename=\"%s\"\r\n"
             "Content-Type: text/plain\r\n\r\n",
             szBoundary, kReportFileName);
    snprintf(pForm->szTail, sizeof(pForm->szTail), "\r\n--%s--\r\n", szBoundary);
    SecureZeroMemory(szBoundary, sizeof(szBoundary));
    if (!bMade)
        ZeroMemory(pForm, sizeof(*pForm));
    return bMade;
}
