// Stack markers of the crash chain: eight characters, no terminator, that the report's
// stack dump shows in the frame that stored them.
#pragma once

// Call with the block that the frame itself got from _alloca(8). The stores are volatile
// because nothing ever reads the marker back: the compiler must neither drop nor move them.
inline void PlaceStackMarker(volatile char* pBlock, const char (&szMarker)[9])
{
    for (int i = 0; i < 8; ++i)
        pBlock[i] = szMarker[i];
}

// Keeps a crash-chain function a frame of its own: not expanded into its caller, and its
// last call not turned into a jump (which would take its frame off the stack before the fault).
#define CRASH_CHAIN_FRAME __attribute__((noinline, noclone, optimize("no-optimize-sibling-calls")))
