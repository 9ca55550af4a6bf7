// The store that keeps every crash until the team has it: "Reports" below the writer's
// "Crash" folder, a folder per program (named after its path: only that program's
// Tolvane sees it), and in it one folder per crash, named after the UTC time it was kept
// and the process id that kept it ("20261225T051000.123Z-1234"): the writer's second
// names of ErrorLog.txt and Crash.dmp, or Tolvane's copies of them, and, once the collector
// took them, CrashId.txt with the id it gave (or, where that could not be written, the
// folder renamed with ".sent" behind its name); once the collector refused them for good,
// Refused.txt with its HTTP status.
// The writer recreates its two files at each crash; the copies stay until pruned: at most
// kMaxStoredCrashes crashes and kMaxStoreBytes bytes, sent ones first, then the oldest.
// Any process of the user can write the store: names that are not the store's own, files
// that are not plain files, and ids of any content are passed over or bounded.
#pragma once

#include <windows.h>

#include "CollectorReply.h"
#include "KeptCrash.h"

const int kMaxStoredCrashes = kMaxKeptCrashes;
const ULONGLONG kMaxStoreBytes = 200ull * 1000 * 1000;
// More crashes than this are not listed (the store never keeps so many); past it the
// oldest fall out. Folders that hold none of a crash's files do not count.
const int kMaxListedCrashes = 256;

struct StoredCrash {
    char szName[40];          // the folder's name; sorts as the time it was stored
    char szFolder[MAX_PATH];  // without a trailing backslash
    char szReport[MAX_PATH];
    char szDump[MAX_PATH];
    BOOL bComplete;           // both files there as plain files, and neither being written
    ULONGLONG nReportSize;
    ULONGLONG nDumpSize;
    BOOL bSent;               // CrashId.txt is there, or the folder's name says so
    char szCrashId[kCrashIdLength + 1];
    BOOL bRefused;            // Refused.txt is there: the collector will not take it
    DWORD dwRefusedStatus;    // the HTTP status it gave, 0 when Refused.txt holds none
};

struct CrashStore {
    char szFolder[MAX_PATH];  // "<crash folder>Crash\Reports\<program>", no trailing backslash
    int nCount;
    StoredCrash crashes[kMaxListedCrashes];  // oldest first
};

// The store's folder of the program of that file name beside this Tolvane, for the crash
// folder's "Crash" subfolder; FALSE when it does not fit. The crashes that earlier
// versions kept in the folder named after the program's ANSI path are moved into it
// first (not one being sent), so that none is stranded.
BOOL FindProgramStore(LPCSTR pszCrashSubfolder, LPCSTR pszProgramFileName, LPSTR pszFolder, int nSize);

// Reads what the store holds, oldest first. An empty store when its folder is missing.
void ListStore(LPCSTR pszStoreFolder, CrashStore* pStore);

// Removes crashes until the bounds hold: sent, refused and incomplete ones first, oldest first,
// then the oldest unsent; never the one named pszKeep, nor one that a Tolvane is sending.
void PruneStore(LPCSTR pszStoreFolder, LPCSTR pszKeep);

// Reads back the crash's folder, as ListStore would.
BOOL ReadStoredCrash(LPCSTR pszStoreFolder, LPCSTR pszName, StoredCrash* pCrash);

// Internals shared with the store's copy and claim.
BOOL JoinPath(LPSTR pszPath, int nSize, LPCSTR pszFolder, LPCSTR pszName);
// A plain file (no folder, no link to elsewhere): its size and last write time.
BOOL GetPlainFile(LPCSTR pszPath, ULONGLONG* pnSize, FILETIME* pWriteTime);
