// File version reader: the version resource of one executable file, read when the
// reader is made, and the parts of it that the crash report's module list shows.
// It stays though no program calls it: it is the library's version reader for code off the
// crash path, and the reference that the crash path's ImageVersion is tested against.
#pragma once

#include <windows.h>

// Owns one heap block, the raw version resource, from its load until FreeVersionData;
// the owner calls FreeVersionData when done. Not for the crash path (the block and the
// version functions take the heap): the module list reads versions with ImageVersion.
class CFileVersionReader {
public:
    explicit CFileVersionReader(LPCSTR pszPath);
    // Frees a block that FreeVersionData has not freed.
    ~CFileVersionReader();

// Operations
    // Four parts, most significant first. TRUE always.
    BOOL CopyFileVersion(WORD* pParts) const;
    BOOL CopyProductVersion(WORD* pParts) const;
    // Zero all nSize bytes, then copy at most nSize - 2 characters. FALSE for a null buffer.
    BOOL CopyCompanyName(LPSTR pszBuffer, int nSize) const;
    BOOL CopyProductName(LPSTR pszBuffer, int nSize) const;
    BOOL CopyFileDescription(LPSTR pszBuffer, int nSize) const;
    // Frees the raw block; the copied-out values stay. A second call does nothing.
    void FreeVersionData();

protected:
    enum { kTextSize = 520 };

    BOOL LoadVersionData();
    BOOL QueryFixedFileInfo(VS_FIXEDFILEINFO* pInfo) const;
    BOOL QueryVersionString(LPCSTR pszName, LPSTR pszDestination) const;

    BYTE* m_pVersionData;
    WORD m_wFileVersion[4];
    WORD m_wProductVersion[4];
    DWORD m_dwFileFlags;
    DWORD m_dwFileOS;
    DWORD m_dwFileType;
    DWORD m_dwFileSubtype;
    char m_szPath[kTextSize];
    char m_szCompanyName[kTextSize];
    char m_szProductName[kTextSize];
    char m_szFileDescription[kTextSize];

private:
    // The block has one owner.
    CFileVersionReader(const CFileVersionReader&) = delete;
    CFileVersionReader& operator=(const CFileVersionReader&) = delete;
};
