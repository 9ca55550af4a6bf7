// CString: an 8-bit text string that owns its characters on the heap.
#pragma once

#include "AfxDefs.h"

class CString
{
public:
    CString();
    CString(const CString& str);
    CString(LPCTSTR lpsz);   // NULL gives an empty string
    ~CString();

    CString& operator=(const CString& str);
    CString& operator+=(LPCTSTR lpsz);

    // Attributes
    int GetLength() const { return m_nLength; }
    BOOL IsEmpty() const { return m_nLength == 0; }
    operator LPCTSTR() const { return m_pszData; }

    // Operations
    void Empty();
    // printf-style formatting (the runtime's vsnprintf); a bad format gives an empty string.
    void Format(LPCTSTR lpszFormat, ...);
    // The string resource nID of the resource module; FALSE (and empty) when there is none.
    BOOL LoadString(UINT nID);
    // A writable buffer of at least nMinBufLength characters plus the terminator, valid
    // until ReleaseBuffer, which takes the new length (-1: up to the first zero).
    LPTSTR GetBuffer(int nMinBufLength);
    void ReleaseBuffer(int nNewLength = -1);

private:
    void Assign(LPCTSTR lpsz, int nLength);
    void Append(LPCTSTR lpsz, int nLength);
    void Reserve(int nLength);

    LPTSTR m_pszData;   // owned; never NULL, always terminated
    int m_nLength;
    int m_nCapacity;    // characters that fit before the terminator
};

CString operator+(const CString& str, LPCTSTR lpsz);
