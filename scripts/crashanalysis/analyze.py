"""analyze-crash.sh CRASH [SYMBOLS]: what happened, the exception, and the faulting
thread's backtrace with the debug files that the symbol store holds for the dump's
modules. Exit code 0 when the dump was analyzed (with or without matching builds),
1 on wrong usage, 2 when the dump cannot be read."""
import os
import sys

import symbolstore
from backtrace import LldbError, backtrace
from minidump import MinidumpError, module_at, read_minidump


def fail(message, code=2):
    sys.stderr.write("analyze-crash: %s\n" % message)
    sys.exit(code)


def find_dump(crash):
    """The Crash.dmp named, or the one in the crash folder named."""
    dump = os.path.join(crash, "Crash.dmp") if os.path.isdir(crash) else crash
    if not os.path.isfile(dump):
        fail("no crash dump at %s" % dump)
    return dump


def report_header(dump):
    """The first two lines of ErrorLog.txt beside the dump, or None without one."""
    path = os.path.join(os.path.dirname(dump), "ErrorLog.txt")
    try:
        with open(path, "rb") as report:
            head = report.read(4096)
    except OSError:
        return None
    lines = head.decode("latin-1").split("\r\n")
    return [line.rstrip("\n") for line in lines[:2]]


def match_builds(store, modules):
    """Store folders of the modules whose build the store holds, by module name."""
    entries = {}
    for module in modules:
        key = symbolstore.key_of(module.time_stamp, module.size)
        folder = symbolstore.find_entry(store, module.name, key)
        if folder:
            entries[module.name] = folder
    return entries


def frame_line(index, frame, width):
    if not frame.function:
        return "  #%-3d %s+0x%x" % (index, frame.module or "?", frame.offset)
    text = "  #%-3d %-*s  %s" % (index, width, frame.module, frame.function)
    if frame.inlined:
        text += " [inlined]"
    if frame.location:
        text += "  " + frame.location
    return text


def main(argv):
    if len(argv) not in (2, 3):
        fail("usage: analyze-crash.sh CRASH [SYMBOLS]  (CRASH: Crash.dmp or the folder holding it)", 1)
    dump = find_dump(argv[1])
    store = argv[2] if len(argv) == 3 else os.path.join(os.environ.get("BUILD_DIR", "build"), "symbols")
    try:
        minidump = read_minidump(dump)
    except MinidumpError as error:
        fail("%s cannot be analyzed: %s." % (dump, error))
    except OSError as error:
        fail("%s cannot be read: %s." % (dump, error.strerror))
    modules = minidump.modules
    exception = minidump.exception

    print("Crash dump: %s" % dump)
    header = report_header(dump)
    if header is None:
        print("What happened: no ErrorLog.txt beside the dump.")
    else:
        print("What happened:")
        for line in header:
            print("  " + line)
    faulting = module_at(modules, exception.address)
    where = "%s+0x%x" % (faulting.name, exception.address - faulting.base) if faulting else "no module"
    print("Exception: code 0x%08x at address 0x%08x (%s), thread %d"
          % (exception.code, exception.address, where, exception.thread_id))

    entries = match_builds(store, modules)
    for module in modules:
        if module.name in entries:
            print("Symbols: %s from %s" % (module.name, entries[module.name]))
    program = modules[0] if modules else None
    if program and program.name not in entries:
        print("No build in the symbol store %s matches %s (time stamp 0x%08x, image size 0x%x): "
              "its frames are shown as module+offset." % (store, program.name, program.time_stamp, program.size))

    try:
        frames = backtrace(dump, modules, entries)
    except LldbError as error:
        fail("%s cannot be analyzed: %s." % (dump, error))
    print("Backtrace of the faulting thread:")
    width = max([len(frame.module) for frame in frames] + [1])
    for index, frame in enumerate(frames):
        print(frame_line(index, frame, width))
    if not frames:
        print("  (no frames)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
