// Where Tolvane may send the crash files: the [Collector] section of Tolvane.ini beside
// Tolvane.exe, which the program's owner puts there; and the tester's e-mail address,
// which Tolvane remembers there.
//   [Collector]
//   Url=https://crash.example.com/api/minidump
//   TimeoutSeconds=30
//   Compress=gzip          the dump goes gzipped (the plain form follows on 400 or 415)
//   [Tester]
//   Email=qa-team@example.com
#pragma once

#include <windows.h>

#include "CollectorAddress.h"

const int kDefaultTimeoutSeconds = 30;
// Far more than any collector needs, and small enough to stay a 32-bit count of milliseconds.
const int kLongestTimeoutSeconds = 24 * 60 * 60;

enum CollectorState {
    kNoCollector,       // no Tolvane.ini, or no Url= in it: the window offers no sending
    kCollectorRefused,  // a Url= that Tolvane does not send to
    kCollectorReady,
};

struct CollectorSettings {
    CollectorState state;
    CollectorAddress address;  // only when ready
    int nTimeoutSeconds;
    BOOL bGzip;
};

// Reads the settings from the ini file at the path.
void ReadCollectorSettings(LPCSTR pszIniPath, CollectorSettings* pSettings);

// The path of Tolvane.ini beside the running program; FALSE when it does not fit.
BOOL GetCollectorIniPath(LPSTR pszPath, int nSize);

// The e-mail address the tester gave last time, cleaned as it would go into the form;
// "" when there is none (or it is longer than an address may be).
void ReadTesterEmail(LPCSTR pszIniPath, LPSTR pszEmail, int nSize);

// Remembers the address for the next crash; an empty one removes it.
BOOL RememberTesterEmail(LPCSTR pszIniPath, LPCSTR pszEmail);
