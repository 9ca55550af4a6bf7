// The own dump's system and process information: the processor (its architecture, count
// and, as the platform's writer gives them, the identification the processor itself gives
// on x86 or the system's feature bits on x64), the true Windows release, and the
// process's id and times, all asked of calls that take no lock and allocate nothing.
#pragma once

#include <windows.h>

#include <dbghelp.h>

const int kServicePackChars = 128;

// Everything but CSDVersionRva; the service pack's name goes to pszServicePack
// (kServicePackChars), its length in chars to *pnChars.
void FillSystemInfo(MINIDUMP_SYSTEM_INFO* pInfo, LPWSTR pszServicePack, int* pnChars);

// Seconds since 1970, as the dump's header gives its time.
DWORD CurrentUnixTime();

// A FILETIME as one number of 100 ns ticks.
ULONGLONG TicksOf(const FILETIME& ft);

// The process's id, and when it began and the processor time it used, in seconds.
void FillMiscInfo(MINIDUMP_MISC_INFO* pInfo);
