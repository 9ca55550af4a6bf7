// The fault trigger: makes the calling thread fail in one of five ways.
#pragma once

#include "CrashMarker.h"

// 0 (and any code outside 1..4): write to address 0; 1: read from address 0;
// 2: string copy from a null source; 3: call to address 0; 4: integer division by zero.
// Never returns.
CRASH_CHAIN_FRAME void CauseCrash(int nCode);
