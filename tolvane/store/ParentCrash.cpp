#include "ParentCrash.h"

#include <winternl.h>

namespace {

// ProcessBasicInformation as the system call fills it (x86 and x64 alike).
struct BasicInformation {
    LONG nExitStatus;
    PVOID pPeb;
    ULONG_PTR nAffinityMask;
    LONG nBasePriority;
    ULONG_PTR nProcessId;
    ULONG_PTR nParentProcessId;  // InheritedFromUniqueProcessId
};

ULONGLONG ToNumber(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

int Digits(LPCSTR p, int nCount)
{
    int nValue = 0;
    for (int i = 0; i < nCount; ++i)
        nValue = nValue * 10 + (p[i] - '0');
    return nValue;
}

// The time and the process id a store name holds (IsStoreName has checked its form).
BOOL ReadStoreName(LPCSTR pszName, ULONGLONG* pnTime, ULONGLONG* pnProcessId)
{
    SYSTEMTIME utc = {};
    utc.wYear = static_cast<WORD>(Digits(pszName, 4));
    utc.wMonth = static_cast<WORD>(Digits(pszName + 4, 2));
    utc.wDay = static_cast<WORD>(Digits(pszName + 6, 2));
    utc.wHour = static_cast<WORD>(Digits(pszName + 9, 2));
    utc.wMinute = static_cast<WORD>(Digits(pszName + 11, 2));
    utc.wSecond = static_cast<WORD>(Digits(pszName + 13, 2));
    utc.wMilliseconds = static_cast<WORD>(Digits(pszName + 16, 3));
    FILETIME time;
    if (!SystemTimeToFileTime(&utc, &time))
        return FALSE;
    *pnTime = ToNumber(time);
    // At most ten digits: no overflow of 64 bits.
    ULONGLONG nId = 0;
    for (LPCSTR p = pszName + 21; *p >= '0' && *p <= '9'; ++p)
        nId = nId * 10 + static_cast<ULONGLONG>(*p - '0');
    *pnProcessId = nId;
    return TRUE;
}

}  // namespace

DWORD GetParentProcessId()
{
    BasicInformation information = {};
    ULONG nLength = 0;
    NTSTATUS status = NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &information,
                                                sizeof(information), &nLength);
    return NT_SUCCESS(status) ? static_cast<DWORD>(information.nParentProcessId) : 0;
}

FILETIME GetOwnStartTime()
{
    FILETIME created = {};
    FILETIME ended;
    FILETIME kernel;
    FILETIME user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        GetSystemTimeAsFileTime(&created);
    return created;
}

BOOL FindParentCrash(const CrashStore* pStore, DWORD dwParentId, const FILETIME* pStarted, StoredCrash* pCrash)
{
    if (dwParentId == 0)
        return FALSE;
    const ULONGLONG nTicksPerSecond = 10000000;
    ULONGLONG nStarted = ToNumber(*pStarted);
    // The name's time has milliseconds, the start time finer steps: a second of slack.
    ULONGLONG nLatest = nStarted + nTicksPerSecond;
    ULONGLONG nEarliest = nStarted - kKeptBeforeStartSeconds * nTicksPerSecond;
    // Oldest first: the last that fits is the newest.
    int nFound = -1;
    for (int i = 0; i < pStore->nCount; ++i) {
        ULONGLONG nTime = 0;
        ULONGLONG nId = 0;
        if (ReadStoreName(pStore->crashes[i].szName, &nTime, &nId) && nId == dwParentId && nTime >= nEarliest
            && nTime <= nLatest)
            nFound = i;
    }
    if (nFound < 0)
        return FALSE;
    *pCrash = pStore->crashes[nFound];
    return TRUE;
}
