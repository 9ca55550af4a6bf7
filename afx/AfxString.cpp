/*
 * Holds text in one growing heap buffer, or in a shared zero byte while no buffer is needed.
 * Assignment, appending, formatting and resource loading get their room from Reserve, the one
 * place that allocates. Outside writers go through GetBuffer and then ReleaseBuffer, which sets
 * the length and terminator again. Running out of memory ends the program, so no caller checks for
 * it.
 */
#include "AfxString.h"

#include "AfxModuleState.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Strings without a buffer point here. It is told apart by its address, must not be freed, and may
// only be overwritten with a zero.
static char s_chNil = '\0';

CString::CString()
    : m_pszData(&s_chNil), m_nLength(0), m_nCapacity(0)
{
}

CString::CString(const CString& str)
    : CString()
{
    Assign(str.m_pszData, str.m_nLength);
}

CString::CString(LPCTSTR lpsz)
    : CString()
{
    if (lpsz != NULL)
        Assign(lpsz, (int)strlen(lpsz));
}

CString::~CString()
{
    if (m_pszData != &s_chNil)
        free(m_pszData);
}

void CString::Reserve(int nLength)
{
    if (nLength <= m_nCapacity)
        return;
    // At least doubles, so that repeated appending seldom copies: with a capacity of 10, asking
    // for 12 gives 20 and asking for 25 gives 25.
    int nCapacity = nLength < 2 * m_nCapacity ? 2 * m_nCapacity : nLength;
    LPTSTR pszNew = (LPTSTR)malloc((size_t)nCapacity + 1);
    if (pszNew == NULL)
        abort();   // as the framework's own allocation failure: nothing sensible goes on
    memcpy(pszNew, m_pszData, (size_t)m_nLength + 1);
    if (m_pszData != &s_chNil)
        free(m_pszData);
    m_pszData = pszNew;
    m_nCapacity = nCapacity;
}

void CString::Assign(LPCTSTR lpsz, int nLength)
{
    // Equal pointers mean the same string or two without a buffer; clearing first would destroy
    // the text to be copied.
    if (lpsz == m_pszData)
        return;
    m_nLength = 0;
    m_pszData[0] = '\0';
    Append(lpsz, nLength);
}

void CString::Append(LPCTSTR lpsz, int nLength)
{
    if (nLength <= 0)
        return;
    // Reserve may move the buffer that lpsz points into.
    size_t nOffset = (size_t)(lpsz - m_pszData);
    BOOL bSelf = lpsz >= m_pszData && lpsz <= m_pszData + m_nLength;
    Reserve(m_nLength + nLength);
    if (bSelf)
        lpsz = m_pszData + nOffset;
    memmove(m_pszData + m_nLength, lpsz, (size_t)nLength);
    m_nLength += nLength;
    m_pszData[m_nLength] = '\0';
}

CString& CString::operator=(const CString& str)
{
    Assign(str.m_pszData, str.m_nLength);
    return *this;
}

CString& CString::operator+=(LPCTSTR lpsz)
{
    if (lpsz != NULL)
        Append(lpsz, (int)strlen(lpsz));
    return *this;
}

void CString::Empty()
{
    m_nLength = 0;
    m_pszData[0] = '\0';
}

void CString::Format(LPCTSTR lpszFormat, ...)
{
    va_list args;
    va_start(args, lpszFormat);
    va_list argsCopy;
    // Measuring uses up args, so the pass that writes needs its own copy.
    va_copy(argsCopy, args);
    int nLength = vsnprintf(NULL, 0, lpszFormat, args);
    Empty();
    if (nLength > 0)
    {
        Reserve(nLength);
        vsnprintf(m_pszData, (size_t)nLength + 1, lpszFormat, argsCopy);
        m_nLength = nLength;
    }
    va_end(argsCopy);
    va_end(args);
}

BOOL CString::LoadString(UINT nID)
{
    // String resources live in blocks of 16; the block's resource name is nID / 16 + 1.
    HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCE((nID >> 4) + 1), RT_STRING);
    Empty();
    // LoadStringA answers how many characters it copied; a full buffer may have cut the text.
    for (int nSize = 256; nSize <= 65536; nSize *= 2)
    {
        LPTSTR pszBuffer = GetBuffer(nSize - 1);
        int nLength = ::LoadStringA(hInst, nID, pszBuffer, nSize);
        ReleaseBuffer(nLength > 0 ? nLength : 0);
        // With nSize 256, 255 characters may be a cut text, so the next round asks with 512; 254
        // or fewer are complete.
        if (nLength < nSize - 1)
            return nLength > 0;
    }
    return TRUE;
}

LPTSTR CString::GetBuffer(int nMinBufLength)
{
    Reserve(nMinBufLength > m_nLength ? nMinBufLength : m_nLength);
    return m_pszData;
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (m_pszData == &s_chNil)
        return;
    // A caller may have overwritten the terminator, so the search stops at the capacity.
    if (nNewLength < 0 || nNewLength > m_nCapacity)
        nNewLength = (int)strnlen(m_pszData, (size_t)m_nCapacity);
    m_nLength = nNewLength;
    m_pszData[m_nLength] = '\0';
}

CString operator+(const CString& str, LPCTSTR lpsz)
{
    CString result(str);
    result += lpsz;
    return result;
}
