// The crash folder and files made, and the images' files opened, through NtCreateFile
// with NT paths of our own: the Win32 file functions convert every path on the heap,
// which may be locked or broken at the fault. The handles work with WriteFile, the Nt
// queries and CloseHandle like any other.
#pragma once

#include <windows.h>

// Removes the file's name (an empty path: nothing); the file lives on under its other
// links.
void DeleteFileNt(LPCWSTR pszNtPath);

// Removes the folder when it is empty; nothing happens otherwise.
void RemoveFolderNt(LPCWSTR pszNtPath);

// Creates the folder unless it is there. FALSE when it is not there afterwards (an
// empty path included).
BOOL EnsureFolderNt(LPCWSTR pszNtPath);

// Opens an existing file for reading, shared with other readers only, as
// CreateFileA(GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) does; INVALID_HANDLE_VALUE
// when it can't be (held without sharing, gone, a folder, an empty path).
HANDLE OpenFileForReadingNt(LPCWSTR pszNtPath);

// Creates the file for writing, replacing one that is there, shared with nobody and
// written through; INVALID_HANDLE_VALUE when it can't be (an empty path included).
HANDLE CreateCrashFileNt(LPCWSTR pszNtPath);

// As CreateCrashFileNt, readable too: a dump is read back to be mended.
HANDLE CreateDumpFileNt(LPCWSTR pszNtPath);
