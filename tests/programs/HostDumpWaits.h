// The crash host's fault while another thread holds the process heap's lock for a while
// only: the platform's writer waits for it, using no processor time, and would finish
// once the lock is let go, 1.5 s after the fault.
#pragma once

void FaultWithHeapLockedBriefly();
