"""The crash's signature: one line that is the same for the same crash from any machine
and any build, and differs between crashes, for a collector's fingerprint field or a
bug tracker's search. Parts joined by " | " (as crash collectors write signatures):

    EXCEPTION_ACCESS_VIOLATION_WRITE | TolvaneTest.exe!CauseCrash(int) CauseCrash.cpp:47 | TolvaneTest.exe!CTolvaneTestDlg::CallCauseCrash(int) | ...

- the exception's name (with the access kind of an access violation);
- the first frames of our own code (those with a source line from the symbol store),
  as module!function without offsets, which change with every build. A run of one
  function (a recursion) counts once. The frames that the crash handlers themselves
  add on top of the stack (a raise on the thread's behalf for abort, terminate or an
  uncaught exception) are left out, or every such crash would look alike;
- the source line of the innermost of them: two faults in one function differ by it,
  and it moves only when that file changes. A stack overflow has none: its fault
  lands wherever the last page runs out."""
import os

FRAMES = 3
STACK_OVERFLOW = 0xC00000FD
NAMES = {
    0xC0000005: "EXCEPTION_ACCESS_VIOLATION",
    0xC0000006: "EXCEPTION_IN_PAGE_ERROR",
    0xC000001D: "EXCEPTION_ILLEGAL_INSTRUCTION",
    0xC0000025: "EXCEPTION_NONCONTINUABLE_EXCEPTION",
    0xC000008C: "EXCEPTION_ARRAY_BOUNDS_EXCEEDED",
    0xC0000094: "EXCEPTION_INT_DIVIDE_BY_ZERO",
    0xC0000095: "EXCEPTION_INT_OVERFLOW",
    0xC0000096: "EXCEPTION_PRIV_INSTRUCTION",
    0xC00000FD: "EXCEPTION_STACK_OVERFLOW",
    0xC0000374: "STATUS_HEAP_CORRUPTION",
    0xC0000409: "STATUS_STACK_BUFFER_OVERRUN",
    0x80000003: "EXCEPTION_BREAKPOINT",
    0x80000004: "EXCEPTION_SINGLE_STEP",
    0x40000015: "STATUS_FATAL_APP_EXIT",
    0xE06D7363: "CPP_EXCEPTION",
}
ACCESS_KINDS = {0: "_READ", 1: "_WRITE", 8: "_EXEC"}


def exception_name(exception):
    name = NAMES.get(exception.code, "0x%08X" % exception.code)
    if exception.code == 0xC0000005 and exception.parameters:
        name += ACCESS_KINDS.get(exception.parameters[0], "")
    return name


def crash_handler_files(source_root):
    """The source file names of the crash library (in a folder per stage) and its guard
    layer."""
    names = set()
    for folder in ("crash", "seh"):
        for _, _, files in os.walk(os.path.join(source_root, folder)):
            names.update(files)
    return names


def signature(exception, frames, handler_files):
    """frames: (module, function, location) of the faulting thread, innermost first."""
    ours = [(module, function, location) for module, function, location in frames if location]
    while ours and ours[0][2].rsplit(":", 1)[0] in handler_files:
        ours.pop(0)
    parts = [exception_name(exception)]
    previous = None
    for module, function, location in ours:
        name = "%s!%s" % (module, function)
        if name == previous:
            continue
        previous = name
        if len(parts) == 1 and exception.code != STACK_OVERFLOW:
            name += " " + location
        parts.append(name)
        if len(parts) > FRAMES:
            break
    if len(parts) == 1:
        # No frame of our own code: the modules of the first frames, still without offsets.
        parts += [module or "?" for module, _, _ in frames[:FRAMES]]
    return " | ".join(parts)
