// Where a crash's files go: the crash folder below the temporary folder, the folder
// "Crash" in it with ErrorLog.txt and Crash.dmp. The one place that names them, for the
// writer and for the programs that look for its files.
#pragma once

#include <windows.h>

inline constexpr char kCrashFolderName[] = "Pendrel";
inline constexpr char kCrashSubfolderName[] = "Crash";
inline constexpr char kReportFileName[] = "ErrorLog.txt";
inline constexpr char kDumpFileName[] = "Crash.dmp";
// The report's last line, with kCrashSubfolderName and kReportFileName: a report without
// it was cut short.
inline constexpr char kReportEndFormat[] = "===== [end of %s\\%s] =====";

// Fills the buffer with the temporary path, "Pendrel" and a backslash (a backslash,
// "Pendrel" and a backslash when the temporary path can't be had). Returns FALSE and
// leaves the buffer empty when that folder does not fit into nSize chars.
BOOL GetCrashFolder(LPSTR pszBuffer, int nSize);

// "<crash folder>Crash", without a trailing backslash; FALSE (and an empty buffer) when
// it would not fit.
BOOL GetCrashSubfolder(LPSTR pszBuffer, int nSize);

// "<crash folder>Crash\<file name>"; FALSE (and an empty buffer) when it would not fit,
// so that no truncated path ever names another file.
BOOL GetCrashFilePath(LPSTR pszBuffer, int nSize, LPCSTR pszFileName);
