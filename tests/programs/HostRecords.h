// What the crash host tells the tests beside its report, in files next to its own
// executable ("<own exe path><suffix>"):
//   ".fault"   the instruction pointer the report must name (hex, at the machine's
//              width) and its code-byte line, written just before a fault at a known
//              instruction;
//   ".events"  one line per lifecycle call after the fault ("ExitInstance", "AfxWinTerm",
//              "WM_CLOSE");
//   ".thread"  "<thread id> <stack allocation base> <stack base>" (ids decimal, addresses
//              hex at the machine's width) of the thread that is about to fault.
#pragma once

#include <windows.h>

// Fills the own path; call before anything is recorded.
void InitHostRecords();
LPCSTR OwnPath();

void AppendLine(LPCSTR pszSuffix, LPCSTR pszLine);
void RecordEvent(LPCSTR pszEvent);

// The Eip and code-byte line that the report must show for a fault at pCode, whose
// first nReadable bytes can be read.
void RecordFault(const void* pCode, int nReadable);

// The running thread's id and stack range.
void RecordFaultingThread();
