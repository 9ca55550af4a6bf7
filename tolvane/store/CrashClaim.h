// Each crash of the store goes out once, whichever Tolvane sends it: a sender claims the
// crash right before its form goes (a file of the crash's folder made only if it is not
// there, held open and deleted when the handle closes, so that a killed Tolvane leaves no
// claim behind), looks at its sent mark once more, and records the send before it lets go.
// A claim file that no process holds (left by a power loss) is no claim: it is taken over.
#pragma once

#include <windows.h>

#include "CrashStore.h"

enum ClaimResult {
    kClaimed,
    kClaimTaken,    // another sender holds it, or it was sent already
    kClaimFailed,   // the claim could not be made (the folder is gone or not writable)
};

// Claims the crash in that folder of the store; *phClaim is then the claim's handle.
ClaimResult ClaimStoredCrash(LPCSTR pszCrashFolder, HANDLE* phClaim);
void ReleaseClaim(HANDLE hClaim);

// Removes the crash's claim file when no live sender holds it. FALSE when one does.
BOOL ClearStaleClaim(LPCSTR pszCrashFolder);

// Writes CrashId.txt beside the crash's files. FALSE when it could not be written.
BOOL MarkCrashSent(LPCSTR pszCrashFolder, LPCSTR pszCrashId);

// Where CrashId.txt could not be written: the folder takes the sent suffix, so that the
// crash is never offered again. FALSE when that failed too.
BOOL MarkCrashSentByName(LPCSTR pszCrashFolder);

// A 4xx other than 408 (timeout) and 429 (too many): the collector will not take this
// crash however often it comes.
BOOL IsRefusedForGood(DWORD dwStatus);

// Writes Refused.txt with the status beside the crash's files, so that it is not sent
// again; it stays in the store until pruned. FALSE when it could not be written.
BOOL MarkCrashRefused(LPCSTR pszCrashFolder, DWORD dwStatus);
