// Each crash kept in the reporter's store from the moment it is written, so that the next
// crash, which writes ErrorLog.txt and Crash.dmp again, cannot take it away when no
// reporter came to copy it: the writer gives each new file a second name (a hard link) in
// "Crash\Reports\<program>\<UTC time>Z-<pid>", and at the next crash removes the old
// names before making the new files, so that the link keeps the old content. The store
// has one folder per program, named after its path, so that each program's reporter sees
// only that program's crashes.
#pragma once

#include <windows.h>

inline constexpr char kStoreFolderName[] = "Reports";
// "<file name, at most 24 chars>-<8 hex digits of the whole path>".
const int kProgramStoreNameSize = 40;
// "YYYYMMDDTHHMMSS.mmmZ-<pid>".
const int kCrashStoreNameSize = 40;

// The store folder's name for the program at this path (the case of the path does not
// count). FALSE, with the name empty, when the path has no file name.
BOOL MakeProgramStoreName(LPCSTR pszProgramPath, LPSTR pszName);

// The name of a crash's folder for this moment and process.
void MakeCrashStoreName(const SYSTEMTIME* pUtcTime, DWORD dwProcessId, LPSTR pszName);

// On the crash path, before the new files are made: makes this crash's folder in the
// store and removes the writer's old names. Nothing changes when the folder can't be made.
void PrepareKeptCrash();

// On the crash path, right after the file was made: its second name in this crash's
// folder. Nothing happens when the folder was not made or the platform has no links.
void KeepCrashFile(HANDLE hFile, LPCSTR pszFileName);
