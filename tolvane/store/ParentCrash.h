// The crash this Tolvane was started for. The writer keeps each crash in a folder of its
// program's store named after the UTC time and the crashed process's id, and the crashed
// process is the one that started Tolvane: the newest folder of the parent's id, kept
// shortly before Tolvane started, is its own crash, whatever another program has written
// into the shared Crash\ files meanwhile.
#pragma once

#include <windows.h>

#include "CrashStore.h"

// How long before Tolvane's start its parent's crash can have been kept: the crash path's
// own bounds (the text, the dump, the reporter's start) with room to spare. An older
// folder of the same id is another process's that had the id before.
const ULONGLONG kKeptBeforeStartSeconds = 300;

// The id of the process that started this one; 0 when the platform does not say.
DWORD GetParentProcessId();

// When this process was started (UTC).
FILETIME GetOwnStartTime();

// The parent's crash in the listed store, kept at most kKeptBeforeStartSeconds before
// pStarted and not after it; FALSE when the store holds none.
BOOL FindParentCrash(const CrashStore* pStore, DWORD dwParentId, const FILETIME* pStarted, StoredCrash* pCrash);
