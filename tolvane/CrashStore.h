// The store that keeps every crash until the team has it: "Reports" below the writer's
// "Crash" folder, one folder per crash named after the UTC time Tolvane stored it and the
// process id of that Tolvane ("20261225T051000.123Z-1234"), holding copies of ErrorLog.txt
// and Crash.dmp and, once the collector took them, CrashId.txt with the id it gave.
// The writer recreates its two files at each crash; the copies stay until pruned: at most
// kMaxStoredCrashes crashes and kMaxStoreBytes bytes, sent ones first, then the oldest.
// Any process of the user can write the store: names that are not the store's own, files
// that are not plain files, and ids of any content are passed over or bounded.
#pragma once

#include <windows.h>

#include "CollectorReply.h"

const int kMaxStoredCrashes = 20;
const ULONGLONG kMaxStoreBytes = 200ull * 1000 * 1000;
// More folders than this are not even looked at (the store never makes so many).
const int kMaxListedCrashes = 256;

inline constexpr char kStoreFolderName[] = "Reports";
inline constexpr char kCrashIdFileName[] = "CrashId.txt";

struct StoredCrash {
    char szName[40];          // the folder's name; sorts as the time it was stored
    char szFolder[MAX_PATH];  // without a trailing backslash
    char szReport[MAX_PATH];
    char szDump[MAX_PATH];
    BOOL bComplete;           // both files there as plain files
    ULONGLONG nReportSize;
    ULONGLONG nDumpSize;
    BOOL bSent;               // CrashId.txt is there
    char szCrashId[kCrashIdLength + 1];
};

struct CrashStore {
    char szFolder[MAX_PATH];  // "<crash folder>Crash\Reports", no trailing backslash
    int nCount;
    StoredCrash crashes[kMaxListedCrashes];  // oldest first
};

// The store's folder for the crash folder's "Crash" subfolder; FALSE when it does not fit.
BOOL GetStoreFolder(LPCSTR pszCrashSubfolder, LPSTR pszFolder, int nSize);

// Reads what the store holds, oldest first. An empty store when its folder is missing.
void ListStore(LPCSTR pszStoreFolder, CrashStore* pStore);

// Copies the writer's two files (those that are there) into a new folder of the store and
// fills *pCrash. A crash already in the store (the same sizes and write times: Tolvane
// started again for it) is not copied again; *pCrash is then that one. FALSE, with
// nothing left behind, when a file that is there could not be copied.
BOOL StoreCrash(LPCSTR pszStoreFolder, LPCSTR pszReport, LPCSTR pszDump, StoredCrash* pCrash);

// Removes crashes until the bounds hold: sent and incomplete ones first, oldest first,
// then the oldest unsent; never the one named pszKeep.
void PruneStore(LPCSTR pszStoreFolder, LPCSTR pszKeep);

// Writes CrashId.txt beside the crash's files. FALSE when it could not be written.
BOOL MarkCrashSent(LPCSTR pszCrashFolder, LPCSTR pszCrashId);

// Reads back the crash's folder, as ListStore would.
BOOL ReadStoredCrash(LPCSTR pszStoreFolder, LPCSTR pszName, StoredCrash* pCrash);
