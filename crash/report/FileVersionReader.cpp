#include "FileVersionReader.h"

namespace {

BOOL CopyText(LPCSTR pszText, LPSTR pszBuffer, int nSize)
{
    if (pszBuffer == NULL)
        return FALSE;
    ZeroMemory(pszBuffer, nSize);
    lstrcpynA(pszBuffer, pszText, nSize - 1);
    return TRUE;
}

void SplitVersion(DWORD dwMS, DWORD dwLS, WORD* pParts)
{
    pParts[0] = HIWORD(dwMS);
    pParts[1] = LOWORD(dwMS);
    pParts[2] = HIWORD(dwLS);
    pParts[3] = LOWORD(dwLS);
}

}  // namespace

CFileVersionReader::CFileVersionReader(LPCSTR pszPath)
{
    ZeroMemory(m_szPath, sizeof(m_szPath));
    if (pszPath != NULL && pszPath[0] != '\0')
        lstrcpynA(m_szPath, pszPath, kTextSize - 1);

    m_pVersionData = NULL;
    ZeroMemory(m_wFileVersion, sizeof(m_wFileVersion));
    ZeroMemory(m_wProductVersion, sizeof(m_wProductVersion));
    m_dwFileFlags = 0;
    m_dwFileOS = 0;
    m_dwFileType = 0;
    m_dwFileSubtype = 0;
    ZeroMemory(m_szCompanyName, sizeof(m_szCompanyName));
    ZeroMemory(m_szProductName, sizeof(m_szProductName));
    ZeroMemory(m_szFileDescription, sizeof(m_szFileDescription));

    LoadVersionData();
}

CFileVersionReader::~CFileVersionReader()
{
    FreeVersionData();
}

BOOL CFileVersionReader::CopyFileVersion(WORD* pParts) const
{
    CopyMemory(pParts, m_wFileVersion, sizeof(m_wFileVersion));
    return TRUE;
}

BOOL CFileVersionReader::CopyProductVersion(WORD* pParts) const
{
    CopyMemory(pParts, m_wProductVersion, sizeof(m_wProductVersion));
    return TRUE;
}

BOOL CFileVersionReader::CopyCompanyName(LPSTR pszBuffer, int nSize) const
{
    return CopyText(m_szCompanyName, pszBuffer, nSize);
}

BOOL CFileVersionReader::CopyProductName(LPSTR pszBuffer, int nSize) const
{
    return CopyText(m_szProductName, pszBuffer, nSize);
}

BOOL CFileVersionReader::CopyFileDescription(LPSTR pszBuffer, int nSize) const
{
    return CopyText(m_szFileDescription, pszBuffer, nSize);
}

void CFileVersionReader::FreeVersionData()
{
    if (m_pVersionData != NULL)
        HeapFree(GetProcessHeap(), 0, m_pVersionData);
    m_pVersionData = NULL;
}

BOOL CFileVersionReader::LoadVersionData()
{
    DWORD dwHandle = 0;
    DWORD dwSize = GetFileVersionInfoSizeA(m_szPath, &dwHandle);
    if (dwSize == 0)
        return FALSE;

    // One spare zero byte ends any string value that runs to the block's end.
    m_pVersionData = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, dwSize + 1));
    if (m_pVersionData == NULL)
        return FALSE;
    if (!GetFileVersionInfoA(m_szPath, dwHandle, dwSize, m_pVersionData))
        return FALSE;

    VS_FIXEDFILEINFO info;
    if (!QueryFixedFileInfo(&info))
        return FALSE;
    SplitVersion(info.dwFileVersionMS, info.dwFileVersionLS, m_wFileVersion);
    SplitVersion(info.dwProductVersionMS, info.dwProductVersionLS, m_wProductVersion);
    m_dwFileFlags = info.dwFileFlags;
    m_dwFileOS = info.dwFileOS;
    m_dwFileType = info.dwFileType;
    m_dwFileSubtype = info.dwFileSubtype;

    QueryVersionString("CompanyName", m_szCompanyName);
    QueryVersionString("FileDescription", m_szFileDescription);
    QueryVersionString("ProductName", m_szProductName);
    return TRUE;
}

BOOL CFileVersionReader::QueryFixedFileInfo(VS_FIXEDFILEINFO* pInfo) const
{
    if (m_pVersionData == NULL)
        return FALSE;
    void* pValue = NULL;
    UINT uLength = 0;
    if (!VerQueryValueA(m_pVersionData, "\\", &pValue, &uLength))
        return FALSE;
    // A shorter record would be read past its end: take it as absent.
    if (pValue == NULL || uLength < sizeof(VS_FIXEDFILEINFO))
        return FALSE;
    CopyMemory(pInfo, pValue, sizeof(VS_FIXEDFILEINFO));
    return TRUE;
}

BOOL CFileVersionReader::QueryVersionString(LPCSTR pszName, LPSTR pszDestination) const
{
    if (m_pVersionData == NULL || pszDestination == NULL || pszName == NULL)
        return FALSE;
    pszDestination[0] = '\0';

    void* pValue = NULL;
    UINT uLength = 0;
    if (!VerQueryValueA(m_pVersionData, "\\VarFileInfo\\Translation", &pValue, &uLength))
        return FALSE;
    // Less than one language/code-page pair is no translation.
    if (pValue == NULL || uLength < 2 * sizeof(WORD))
        return FALSE;
    const WORD* pTranslation = static_cast<const WORD*>(pValue);

    char szQuery[2000];
    wsprintfA(szQuery, "\\StringFileInfo\\%04x%04x\\%s", pTranslation[0], pTranslation[1], pszName);
    LPSTR pszValue = NULL;
    if (!VerQueryValueA(m_pVersionData, szQuery, reinterpret_cast<void**>(&pszValue), &uLength))
        return FALSE;
    if (pszValue == NULL)
        return FALSE;
    // A resource may hold longer strings than the field: cut them to what it holds.
    lstrcpynA(pszDestination, pszValue, kTextSize);
    return TRUE;
}
