#include "NtFiles.h"

#include <winternl.h>

extern "C" NTSTATUS NTAPI NtDeleteFile(POBJECT_ATTRIBUTES pAttributes);

namespace {

// The attributes naming the path; name is the string they point at.
void NameNt(LPCWSTR pszNtPath, UNICODE_STRING* pName, OBJECT_ATTRIBUTES* pAttributes)
{
    pName->Buffer = const_cast<PWSTR>(pszNtPath);
    pName->Length = static_cast<USHORT>(lstrlenW(pszNtPath) * sizeof(WCHAR));
    pName->MaximumLength = static_cast<USHORT>(pName->Length + sizeof(WCHAR));
    InitializeObjectAttributes(pAttributes, pName, OBJ_CASE_INSENSITIVE, NULL, NULL);
}

HANDLE OpenNt(LPCWSTR pszNtPath, ACCESS_MASK access, ULONG nShare, ULONG nDisposition, ULONG nOptions)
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
    return NT_SUCCESS(nResult) ? hFile : INVALID_HANDLE_VALUE;
}

}  // namespace

void DeleteFileNt(LPCWSTR pszNtPath)
{
    if (pszNtPath == NULL || pszNtPath[0] == L'\0')
        return;
    UNICODE_STRING name;
    OBJECT_ATTRIBUTES attributes;
    NameNt(pszNtPath, &name, &attributes);
    NtDeleteFile(&attributes);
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
    return OpenNt(pszNtPath, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, FILE_OVERWRITE_IF,
                  FILE_NON_DIRECTORY_FILE | FILE_WRITE_THROUGH);
}

HANDLE CreateDumpFileNt(LPCWSTR pszNtPath)
{
    return OpenNt(pszNtPath, GENERIC_READ | GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, FILE_OVERWRITE_IF,
                  FILE_NON_DIRECTORY_FILE | FILE_WRITE_THROUGH);
}
