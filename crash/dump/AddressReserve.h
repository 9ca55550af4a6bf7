// Room kept for the crash path in a process that uses up its address space: a little
// reserved at install and given back at the fault, for the platform's calls after the
// report; and the free address space measured at the fault, to tell whether the
// platform's dump writer can have what it takes.
#pragma once

#include <windows.h>

// At install; FALSE when the room could not be reserved.
BOOL KeepAddressReserve();

// At the fault, once; nothing when none was kept.
void GiveBackAddressReserve();

// Whether the free address space (every free region added up) holds what Wine's dbghelp
// takes: with too little it fails, and with about 32 MB left it asserts and ends the
// process. No heap: a walk of VirtualQuery.
BOOL IsRoomForPlatformDump();
