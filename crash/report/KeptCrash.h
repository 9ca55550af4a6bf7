// Each crash kept in the reporter's store from the moment it is written, so that the next
// crash, which writes ErrorLog.txt and Crash.dmp again, cannot take it away when no
// reporter came to copy it: the writer gives each new file a second name (a hard link) in
// "Crash\Reports\<program>\<UTC time>Z-<pid>", and at each crash first removes the old
// names, so that the links keep the old content. The store has one folder per program,
// named after its path, so that each program's reporter sees only that program's crashes.
#pragma once

#include <windows.h>

inline constexpr char kStoreFolderName[] = "Reports";
// Files of a crash's folder besides its two: the collector's id once sent, the claim of a
// reporter sending it, the collector's refusal for good, and the reporter's copies of its
// own while it replaces the writer's links ("ErrorLog.txt.own", "Crash.dmp.own").
inline constexpr char kCrashIdFileName[] = "CrashId.txt";
inline constexpr char kClaimFileName[] = "Sending.lock";
inline constexpr char kRefusedFileName[] = "Refused.txt";
inline constexpr char kOwnCopySuffix[] = ".own";
inline constexpr char kSentFolderSuffix[] = ".sent";
// "<file name, at most 24 chars>-<16 hex digits of the whole path>".
const int kProgramStoreNameSize = 48;
// "YYYYMMDDTHHMMSS.mmmZ-<pid>".
const int kCrashStoreNameSize = 40;
// The crashes a program's store keeps: the reporter prunes to it, and so does the
// writer at install for a program whose reporter never runs.
const int kMaxKeptCrashes = 20;

// The store folder's name for the program at this path. The hash is over the full long
// path, case folded, so that every spelling of one program's path (an 8.3 short name, the
// case, a relative one) gives one store, and two programs never share one by chance.
// FALSE, with the name empty, when the path has no file name. Not for the crash path: it
// asks the file system.
BOOL MakeProgramStoreName(LPCWSTR pszProgramPath, LPSTR pszName);

// The name earlier versions gave the program's store (its file name and a 32-bit hash of
// the ANSI path as spelt): read only, so that the crashes they kept are still sent.
BOOL MakeOldProgramStoreName(LPCSTR pszProgramPath, LPSTR pszName);

// The store's own crash names ("YYYYMMDDTHHMMSS.mmmZ-<pid>", maybe with the sent suffix);
// *pbSentName when the name carries the sent suffix.
BOOL IsStoreName(LPCSTR pszName, BOOL* pbSentName);

// The name of a crash's folder for this moment and process.
void MakeCrashStoreName(const SYSTEMTIME* pUtcTime, DWORD dwProcessId, LPSTR pszName);

// At install, not on the crash path: removes the program's oldest crashes beyond
// kMaxKeptCrashes, sent ones first, as the reporter does. A crash being sent, and a
// folder that is not the store's or holds more than a crash's files, stay.
void PruneKeptCrashes();

// On the crash path, before the new files are made: removes the writer's old names, then
// makes this crash's folder in the store. The folder is left out when it can't be made.
void PrepareKeptCrash();

// On the crash path, right after the file was made: its second name in this crash's
// folder. Where no link can be made (no links on that file system, another volume), a
// folder still empty is removed again and the crash is left to the reporter's copy.
void KeepCrashFile(HANDLE hFile, LPCSTR pszFileName);
