// Windows version classification: the release name and code for the version record
// that the platform reports, and the "major.minor.build" text of the report's
// "Operating system:" line.
#pragma once

#include <windows.h>

// Sizes of the caller's buffers: the longest name is 45 characters, the longest
// version text 27 ("4294967295.4294967295.65535").
const int kWindowsNameSize = 64;
const int kWindowsVersionSize = 32;

// Queries the platform and classifies it; on NT the numbers are RtlGetVersion's, the
// release the system is, not the one GetVersionExA would tell this program. pszName (kWindowsNameSize chars) gets the
// display name, *pnCode the release code (0: no known release), pszVersion
// (kWindowsVersionSize chars) the version text. FALSE only when the version query was
// refused; the version text is then left as the caller gave it.
BOOL ClassifyWindowsVersion(LPSTR pszName, int* pnCode, LPSTR pszVersion);

// The classification itself, over what the platform reported: the version record (a
// product type of 0 when only the plain record could be had), the processor
// architecture, and the SM_SERVERR2 metric (asked for only on 5.2). Fills pszName and
// pszVersion as above and returns the release code.
int ClassifyVersionRecord(const OSVERSIONINFOEXA& info, WORD wProcessorArchitecture, int nServerR2,
                          LPSTR pszName, LPSTR pszVersion);
