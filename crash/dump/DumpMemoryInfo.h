// The own dump's map of the address space: every region from the lowest address up, as
// VirtualQuery gives it (free, reserved and committed, with its protection and type), so
// that a reader can tell an address the process could not read from one left out.
#pragma once

#include "DumpAppender.h"

// Entries gathered before each write; the caller gives their room.
const int kMemoryInfoChunk = 128;
// A 2 GB space in 64 KB allocations of a few regions each fits; a map beyond is cut.
const int kMaxMemoryInfos = 65536;

// The stream, written in chunks through pChunk (kMemoryInfoChunk entries).
MINIDUMP_LOCATION_DESCRIPTOR AppendMemoryInfoList(DumpAppender* pOut, MINIDUMP_MEMORY_INFO* pChunk);
