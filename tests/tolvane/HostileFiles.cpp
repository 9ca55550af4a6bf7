/*
 * Makes a large file quickly by writing only its head and then moving the end of the file; on a
 * failure after creation it returns false and leaves the file in place.
 */
#include "HostileFiles.h"

bool WriteExtendedFile(const std::string& path, const std::string& head, ULONGLONG nSize)
{
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    DWORD dwWritten = 0;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(nSize);
    bool bDone = WriteFile(hFile, head.data(), static_cast<DWORD>(head.size()), &dwWritten, NULL)
                 && dwWritten == head.size() && SetFilePointerEx(hFile, end, NULL, FILE_BEGIN)
                 && SetEndOfFile(hFile);
    CloseHandle(hFile);
    return bDone;
}
