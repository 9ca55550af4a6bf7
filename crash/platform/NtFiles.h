// The crash folder and files made, and the images' files opened, through NtCreateFile
// with NT paths of our own: the Win32 file functions convert every path on the heap,
// which may be locked or broken at the fault. The handles work with WriteFile, the Nt
// queries and CloseHandle like any other.
#pragma once

#include <windows.h>

// Frees the file's name at once (an empty path or no file there: nothing), also while
// another process still writes the file: the file is renamed to a name of this process's
// own beside it ("<name>.<pid>-<n>.gone") and deleted there. It lives on under its other
// links, and its last handle's close takes the away name.
void RemoveNameNt(LPCWSTR pszNtPath);

// Removes the folder when it is empty; nothing happens otherwise.
void RemoveFolderNt(LPCWSTR pszNtPath);

// Creates the folder unless it is there. FALSE when it is not there afterwards (an
// empty path included).
BOOL EnsureFolderNt(LPCWSTR pszNtPath);

// Opens an existing file for reading, shared with other readers only, as
// CreateFileA(GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) does; INVALID_HANDLE_VALUE
// when it can't be (held without sharing, gone, a folder, an empty path).
HANDLE OpenFileForReadingNt(LPCWSTR pszNtPath);

// Creates the file for writing under the name, written through and shared with nobody
// but a deleter: a file that was there has its name removed (RemoveNameNt) and is never
// written into, since its other names are an earlier crash's, and another program's crash
// that takes the name next goes on into a file of its own. INVALID_HANDLE_VALUE when it
// can't be made (an empty path included).
HANDLE CreateCrashFileNt(LPCWSTR pszNtPath);

// As CreateCrashFileNt, readable too: a dump is read back to be mended.
HANDLE CreateDumpFileNt(LPCWSTR pszNtPath);
