#include "PathText.h"

BOOL AppendText(LPSTR pszBuffer, int nSize, LPCSTR pszText)
{
    int nLength = lstrlenA(pszBuffer);
    int nAdded = lstrlenA(pszText);
    if (nLength + nAdded + 1 > nSize)
        return FALSE;
    CopyMemory(pszBuffer + nLength, pszText, nAdded + 1);
    return TRUE;
}

char* FindLastChar(const char* pszText, char ch)
{
    int nOffset = lstrlenA(pszText);
    for (; nOffset >= 0; --nOffset) {
        if (pszText[nOffset] == ch)
            return const_cast<char*>(pszText + nOffset);
    }
    return NULL;
}

char* GetFileNamePart(const char* pszPath)
{
    char* pszBackslash = FindLastChar(pszPath, '\\');
    return pszBackslash ? pszBackslash + 1 : const_cast<char*>(pszPath);
}

const WCHAR* GetWideFileNamePart(const WCHAR* pszPath)
{
    const WCHAR* pszName = pszPath;
    for (const WCHAR* p = pszPath; *p != L'\0'; ++p) {
        if (*p == L'\\')
            pszName = p + 1;
    }
    return pszName;
}

BOOL AppendWide(LPWSTR pszBuffer, int nSize, LPCWSTR pszText)
{
    int nLength = lstrlenW(pszBuffer);
    int nAdded = lstrlenW(pszText);
    if (nLength + nAdded + 1 > nSize)
        return FALSE;
    CopyMemory(pszBuffer + nLength, pszText, (nAdded + 1) * sizeof(WCHAR));
    return TRUE;
}
