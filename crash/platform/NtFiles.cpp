#include "NtFiles.h"

#include <winternl.h>

namespace {

// The attributes naming the path; name is the string they point at.
void NameNt(LPCWSTR pszNtPath, UNICODE_STRING* pName, OBJECT_ATTRIBUTES* pAttributes)
{
    pName->Buffer = const_cast<PWSTR>(pszNtPath);
    pName->Length = static_cast<USHORT>(lstrlenW(pszNtPath) * sizeof(WCHAR));
    pName->MaximumLength = static_cast<USHORT>(pName->Length + sizeof(WCHAR));
    InitializeObjectAttributes(pAttributes, pName, OBJ_CASE_INSENSITIVE, NULL, NULL);
}

HANDLE OpenNt(LPCWSTR pszNtPath, ACCESS_MASK access, ULONG nShare, ULONG nDisposition, ULONG nOptions,
              NTSTATUS* pnResult = NULL)
{
    if (pszNtPath == NULL || pszNtPath[0] == L'\0')
        return INVALID_HANDLE_VALUE;
    UNICODE_STRING name;
    OBJECT_ATTRIBUTES attributes;
    NameNt(pszNtPath, &name, &attributes);
    IO_STATUS_BLOCK status;
    HANDLE hFile = NULL;
    NTSTATUS nResult = NtCreateFile(&hFile, access | SYNCHRONIZE, &attributes, &status, NULL, FILE_ATTRIBUTE_NORMAL,
                                    nShare, nDisposition, nOptions | FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    if (pnResult != NULL)
        *pnResult = nResult;
    return NT_SUCCESS(nResult) ? hFile : INVALID_HANDLE_VALUE;
}

// A crash folder's paths are at most MAX_PATH long behind "\??\UNC\"; the away name adds
// at most 27 chars.
const int kAwayPathSize = MAX_PATH + 64;
const int kAwayNameTries = 4;
const int kCreateTries = 3;
const NTSTATUS kNameTaken = static_cast<NTSTATUS>(0xC0000035);  // STATUS_OBJECT_NAME_COLLISION

struct RenameInformation {
    BOOLEAN bReplaceIfExists;
    HANDLE hRootDirectory;
    ULONG nFileNameLength;
    WCHAR wszFileName[kAwayPathSize];
};
// Static: no heap on the crash path, and the stack may be nearly used up.
RenameInformation s_away;
LONG s_nAwayCount;

LPWSTR AppendNumber(LPWSTR p, DWORD dwNumber)
{
    WCHAR wszDigits[10];
    int nCount = 0;
    do {
        wszDigits[nCount++] = static_cast<WCHAR>(L'0' + dwNumber % 10);
        dwNumber /= 10;
    } while (dwNumber != 0);
    while (nCount > 0)
        *p++ = wszDigits[--nCount];
    return p;
}

// Another name in the same folder: no program of this user takes it, and one left by
// an ended process of the same id is passed over by the count.
BOOL RenameAway(HANDLE hFile, LPCWSTR pszNtPath)
{
    int nLength = lstrlenW(pszNtPath);
    if (nLength + 32 >= kAwayPathSize)
        return FALSE;
    ZeroMemory(&s_away, sizeof(s_away));
    lstrcpyW(s_away.wszFileName, pszNtPath);
    LPWSTR p = s_away.wszFileName + nLength;
    *p++ = L'.';
    p = AppendNumber(p, GetCurrentProcessId());
    *p++ = L'-';
    p = AppendNumber(p, static_cast<DWORD>(InterlockedIncrement(&s_nAwayCount)));
    lstrcpyW(p, L".gone");
    s_away.nFileNameLength = static_cast<ULONG>(lstrlenW(s_away.wszFileName) * sizeof(WCHAR));
    IO_STATUS_BLOCK status;
    return NT_SUCCESS(NtSetInformationFile(hFile, &status, &s_away, sizeof(s_away), FileRenameInformation));
}

HANDLE CreateNamedNt(LPCWSTR pszNtPath, ACCESS_MASK access)
{
    // Only a file new under the name is written: FILE_CREATE, after the name was freed;
    // another crash may take the name in between, and then it is freed again.
    for (int nTry = 0; nTry < kCreateTries; ++nTry) {
        RemoveNameNt(pszNtPath);
        NTSTATUS nResult = 0;
        HANDLE hFile = OpenNt(pszNtPath, access | FILE_READ_ATTRIBUTES, FILE_SHARE_DELETE, FILE_CREATE,
                              FILE_NON_DIRECTORY_FILE | FILE_WRITE_THROUGH, &nResult);
        if (hFile != INVALID_HANDLE_VALUE || nResult != kNameTaken)
            return hFile;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

void RemoveNameNt(LPCWSTR pszNtPath)
{
    HANDLE hFile = OpenNt(pszNtPath, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                          FILE_NON_DIRECTORY_FILE);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    // Renamed before it is deleted: the deletion of a file another process holds waits
    // for its close, and the name would stay taken until then.
    for (int nTry = 0; nTry < kAwayNameTries && !RenameAway(hFile, pszNtPath); ++nTry) {
    }
    BOOLEAN bDelete = TRUE;
    IO_STATUS_BLOCK status;
    NtSetInformationFile(hFile, &status, &bDelete, sizeof(bDelete), FileDispositionInformation);
    CloseHandle(hFile);
}

void RemoveFolderNt(LPCWSTR pszNtPath)
{
    HANDLE hFolder = OpenNt(pszNtPath, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                            FILE_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE);
    if (hFolder != INVALID_HANDLE_VALUE)
        CloseHandle(hFolder);
}

BOOL EnsureFolderNt(LPCWSTR pszNtPath)
{
    HANDLE hFolder = OpenNt(pszNtPath, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            FILE_OPEN_IF, FILE_DIRECTORY_FILE);
    if (hFolder == INVALID_HANDLE_VALUE)
        return FALSE;
    CloseHandle(hFolder);
    return TRUE;
}

HANDLE OpenFileForReadingNt(LPCWSTR pszNtPath)
{
    return OpenNt(pszNtPath, GENERIC_READ | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
}

HANDLE CreateCrashFileNt(LPCWSTR pszNtPath)
{
    return CreateNamedNt(pszNtPath, GENERIC_WRITE);
}

HANDLE CreateDumpFileNt(LPCWSTR pszNtPath)
{
    return CreateNamedNt(pszNtPath, GENERIC_READ | GENERIC_WRITE);
}
