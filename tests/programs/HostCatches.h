// The crash host's faults that no frame handler and no filter of ours would see, and the
// exceptions the program handles itself, for the crash library's vectored handler.
// Faults at a known place are recorded as the other faults are (HostRecords.h); a case
// whose fault the platform let the program go on from records "the fault was not
// reported" and returns.
#pragma once

// A filter set after ours (recording "their filter" and answering
// EXCEPTION_CONTINUE_SEARCH), respectively NULL; then a fault in a created thread.
void FaultAfterFilterReplaced();
void FaultAfterFilterRemoved();
// A fault in a window procedure reached by SendMessage from another thread; in WM_CREATE
// inside CreateWindow; in a TIMERPROC dispatched by the host's message loop.
void FaultInCrossThreadSend();
void FaultInCreateMessage();
void FaultInTimerProc();
// A fault with the thread's frame-handler chain (fs:[0]) overwritten.
void FaultWithChainSmashed();
// After a filter that a DLL of the program's set (FilterFixture.dll beside the executable;
// recording "their filter" and declining), a fault in a created thread that the thread's
// own guard declines.
void FaultDeclinedAfterFilterReplaced();
// A fault in a created thread with a filter of the program's that records "their filter"
// and then faults itself, respectively calls the filter it replaced, respectively ends the
// process with TerminateProcess(7).
void FaultInFaultingFilter();
void FaultInChainingFilter();
void FaultInTerminatingFilter();
// A vectored handler of the program's, added after install, that faults on every
// exception it sees; then a fault in a created thread (the handler added last), or on
// the main thread (added first of all, respectively last).
void FaultInFaultingVectoredHandler();
void FaultInFirstFaultingVectoredHandlerOnMain();
void FaultInLastFaultingVectoredHandlerOnMain();

// Exceptions the program handles: each returns, and the host ends as without a fault.
// A fault in a created thread repaired by a vectored handler of the program's, added
// after install and after a DLL set a filter (first of all, respectively last); by the
// program's filter (EXCEPTION_CONTINUE_EXECUTION); a TIMERPROC's fault repaired by a
// vectored handler added last.
void RepairInFirstVectoredHandler();
void RepairInLastVectoredHandler();
void RepairInFilter();
void RepairTimerProcInVectoredHandler();
// A fault handled by a thread's own frame record, the outermost of its chain.
void HandleInOutermostOwnRecord();
void HandleAccessViolation();
void HandleGuardPage();
void HandleThreadNaming();
void HandleDebugOutput();
void HandleCppException();
void HandleInOuterFrame();
// Loads InitFaultFixture.dll (beside the executable), whose initialisation faults: the
// loader takes the fault and the load fails.
void HandleFaultInDllInit();
