// Room kept for the crash path in a process that uses up its address space: reserved at
// install, given back at the fault, so that the platform's dump writer and the reporter's
// start find the memory they take.
#pragma once

#include <windows.h>

// At install; FALSE when the room could not be reserved.
BOOL KeepAddressReserve();

// At the fault, once; nothing when none was kept.
void GiveBackAddressReserve();
