// The code around an instruction, as a minidump keeps it: up to half a window before the
// address and the rest from it, only where this process can read, so that no byte of a
// dump stands for memory that was never there (a call to address 0 has none).
#pragma once

#include <windows.h>

// 256 bytes, as the platform's writer keeps around each thread's instruction pointer.
const DWORD kCodeWindowBytes = 256;

// FALSE when the address itself can't be read; otherwise the readable run around it.
BOOL FindCodeWindow(ULONG_PTR dwAddress, ULONG_PTR* pdwStart, DWORD* pnBytes);

// Whether every byte of the range can be read here now.
BOOL IsReadableRange(ULONG_PTR dwStart, DWORD nBytes);
