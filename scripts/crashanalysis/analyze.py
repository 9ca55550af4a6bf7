"""analyze-crash.sh [--all-threads] CRASH [SYMBOLS]: the crash's signature, what happened,
the exception, and the faulting thread's backtrace (with --all-threads every thread's,
the faulting one first), walked in the dump's memory with the unwind tables of the
images that the symbol store holds for the dump's modules, and named from their debug
files.

The dump and ErrorLog.txt are hostile data: they are read, never opened as anything
but the files they are, and nothing in them is evaluated or opened (lldb sees only
copies of the store's files); control characters from them show as "?". Exit code 0
when the dump was analyzed (with or without matching builds), 1 on wrong usage, 2 with
one line on stderr when it cannot be analyzed, a timeout included."""
import os
import re
import signal
import sys

import lookup
import signature
from builds import Builds
from deadline import AnalysisTimeout, Deadline
import stackwalk
import stackwalk64
from minidump import AMD64, MinidumpError, ModuleMap, read_file, read_minidump
from stackwalk import Images, walk_thread

SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEFAULT_TIMEOUT = 120
# Repeats of one frame from this many on are counted rather than shown.
RUN_SHOWN_AS_COUNT = 16
USAGE = ("usage: analyze-crash.sh [--all-threads] CRASH [SYMBOLS]  (CRASH: Crash.dmp or the folder holding it; "
         "SYMBOLS: a symbol store or the folder holding one)")
CONTROL = re.compile("[\x00-\x1f\x7f-\x9f]")


class Failure(Exception):
    pass


def clean(text):
    """The text with every control character shown as "?"."""
    return CONTROL.sub("?", text)


def find_dump(crash):
    """The Crash.dmp named, or the one in the crash folder named."""
    dump = os.path.join(crash, "Crash.dmp") if os.path.isdir(crash) else crash
    if not os.path.isfile(dump):
        raise Failure("no crash dump at %s" % dump)
    return dump


def report_header(dump):
    """The first two lines of ErrorLog.txt beside the dump, or None without one."""
    try:
        head = read_file(os.path.join(os.path.dirname(dump), "ErrorLog.txt"), 4096, "ErrorLog.txt")
    except (OSError, MinidumpError):
        return None
    lines = head.decode("latin-1").split("\r\n")
    return [line.rstrip("\n") for line in lines[:2]]


def lookup_address(frame):
    # A return address points after its call; the call's line is one byte before. The
    # registers of a fault point at the faulting instruction itself.
    return frame.pc if frame.found == "context" else frame.pc - 1


def symbolize(walks, modules, builds, deadline):
    """{(module, address in the dump): [(function, location)]} of every frame. Modules
    of one build (the same stored files) are looked up together, in the image's own
    addresses; a build whose files lldb can't read is marked so and has no names."""
    wanted = {}  # (image path, debug path) -> {image address: {(module, address in the dump)}}
    for frames in walks:
        for frame in frames:
            module = modules.at(frame.pc)
            build = builds.of.get(module) if module else None
            if build is None or not build.symbolized:
                continue
            at = build.image.image_base + lookup_address(frame) - module.base
            section = build.image.section_at(at)
            if section is not None and section.executable:
                files = wanted.setdefault((build.image_path, build.debug_path), {})
                files.setdefault(at, set()).add((module, lookup_address(frame)))
    keys = sorted(wanted)
    architectures = dict(((build.image_path, build.debug_path), build.image.architecture)
                         for build in builds.of.values() if build.symbolized)
    found, unreadable = lookup.look_up([key + (sorted(wanted[key]), architectures[key]) for key in keys], deadline)
    for i in unreadable:
        for build in builds.of.values():
            if (build.image_path, build.debug_path) == keys[i]:
                build.unreadable = True
    chains = {}
    for key, result in zip(keys, found):
        for at, chain in result.items():
            for place in wanted[key][at]:
                chains[place] = chain
    return chains


def frame_lines(frames, modules, chains):
    """(module, function, location, found) per line: one per frame, and one more per
    inlined caller; a long run of one return address (a recursion, thousands of frames
    deep in a stack overflow) comes as one frame and a count."""
    lines = []
    i = 0
    while i < len(frames):
        frame = frames[i]
        run = 1
        while i > 0 and i + run < len(frames) and frames[i + run].pc == frame.pc:
            run += 1
        module = modules.at(frame.pc)
        chain = chains.get((module, lookup_address(frame)), []) if module else []
        found = "scan" if frame.found == "scan" else ""
        if not chain:
            where = "%s+0x%x" % (module.name, frame.pc - module.base) if module else "?+0x%x" % frame.pc
            lines.append(("", where, "", found))
        for depth, (function, location) in enumerate(chain):
            inlined = depth < len(chain) - 1
            lines.append((module.name, function + (" [inlined]" if inlined else ""), location, found))
        if run < RUN_SHOWN_AS_COUNT:
            run = 1
        if run > 1:
            lines.append(("repeat", run - 1, len(chain) or 1, ""))
        i += run
    return lines


def print_backtrace(title, lines):
    print(title)
    shown = [line for line in lines if line[0] != "repeat"]
    width = max([len(module) for module, _, _, _ in shown] + [1])
    # Numbers and modules stay apart by two spaces at least, in deep stacks too.
    total = sum(line[1] * line[2] if line[0] == "repeat" else 1 for line in lines)
    digits = max(3, len(str(total)) + 1)
    index = 0
    for module, function, location, found in lines:
        if module == "repeat":
            repeats, per_frame = function, location
            print("       ... the frame above %d times more (#%d to #%d)"
                  % (repeats, index, index + repeats * per_frame - 1))
            index += repeats * per_frame
            continue
        if not module:
            text = "  #%-*d %s" % (digits, index, function)
        else:
            text = "  #%-*d %-*s  %s" % (digits, index, width, module, function)
            if location:
                text += "  " + location
        if found:
            text += "  [found by scanning]"
        print(clean(text))
        index += 1
    if not lines:
        print("  (no frames)")


def default_store(architecture):
    """The build's symbol store; for an x64 dump the x64 tree's (build/x64/symbols) when
    BUILD_DIR names the top of the build."""
    build = os.environ.get("BUILD_DIR", "build")
    x64_store = os.path.join(build, "x64", "symbols")
    if architecture == AMD64 and os.path.isdir(x64_store):
        return x64_store
    return os.path.join(build, "symbols")


def analyze(dump, store, all_threads, deadline):
    try:
        minidump = read_minidump(dump)
    except MinidumpError as error:
        raise Failure("%s cannot be analyzed: %s." % (dump, error))
    except OSError as error:
        raise Failure("%s cannot be read: %s." % (dump, error.strerror))
    store = store or default_store(minidump.architecture)
    if not os.path.isdir(store):
        raise Failure("there is no symbol store at %s (name the build's symbols folder, or the folder the "
                      "symbols zip was unpacked into)." % store)
    modules = ModuleMap(minidump.modules)
    exception = minidump.exception
    builds = Builds(store, minidump.modules, deadline)
    images = Images(modules, *builds.images())

    threads = [thread for thread in minidump.threads if thread.thread_id == exception.thread_id]
    if not threads:
        raise Failure("%s cannot be analyzed: its faulting thread %d is not in its thread list."
                      % (dump, exception.thread_id))
    if all_threads:
        threads += [thread for thread in minidump.threads if thread.thread_id != exception.thread_id]
    walk = stackwalk64.Walk if minidump.architecture == AMD64 else stackwalk.Walk
    walks = [walk_thread(images, minidump.memory, thread, exception.registers if i == 0 else thread.registers,
                         deadline, walk) for i, thread in enumerate(threads)]
    chains = symbolize(walks, modules, builds, deadline)
    backtraces = [frame_lines(frames, modules, chains) for frames in walks]

    handler_files = signature.crash_handler_files(SOURCE_ROOT)
    faulting = [(module, function.replace(" [inlined]", ""), location)
                for module, function, location, _ in backtraces[0] if module and module != "repeat"]
    print(clean("Signature: " + signature.signature(exception, faulting, handler_files)))
    print(clean("Crash dump: %s" % dump))
    header = report_header(dump)
    if header is None:
        print("What happened: no ErrorLog.txt beside the dump.")
    else:
        print("What happened:")
        for line in header:
            print(clean("  " + line))
    where = modules.at(exception.address)
    place = "%s+0x%x" % (where.name, exception.address - where.base) if where else "no module"
    print(clean("Exception: code 0x%08x (%s) at address 0x%08x (%s), thread %d"
                % (exception.code, signature.exception_name(exception), exception.address, place,
                   exception.thread_id)))
    for module in minidump.modules:
        build = builds.of[module]
        if build.symbolized:
            print(clean("Symbols: %s from %s" % (module.name, os.path.dirname(build.debug_path))))
    program = minidump.modules[0] if minidump.modules else None
    build = builds.of[program] if program else None
    if build and not build.symbolized:
        identifier = ", CodeView identifier %s" % program.identifier if program.identifier else ""
        if build.unreadable or (build.image_path and build.image is None):
            print(clean("The symbol store's build of %s in %s cannot be read: its frames are shown as "
                        "module+offset." % (program.name, os.path.dirname(build.image_path or build.debug_path))))
        else:
            print(clean("No build in the symbol store %s matches %s (time stamp 0x%08x, image size 0x%x%s): "
                        "its frames are shown as module+offset."
                        % (store, program.name, program.time_stamp, program.size, identifier)))

    print_backtrace("Backtrace of the faulting thread:", backtraces[0])
    for thread, lines in zip(threads[1:], backtraces[1:]):
        print_backtrace("Backtrace of thread %d:" % thread.thread_id, lines)


def main(argv):
    arguments = argv[1:]
    all_threads = "--all-threads" in arguments
    arguments = [argument for argument in arguments if argument != "--all-threads"]
    if len(arguments) not in (1, 2) or any(argument.startswith("--") for argument in arguments):
        sys.stderr.write("analyze-crash: %s\n" % USAGE)
        return 1
    try:
        timeout = float(os.environ.get("ANALYZE_CRASH_TIMEOUT", DEFAULT_TIMEOUT))
    except ValueError:
        timeout = DEFAULT_TIMEOUT
    if not 0 < timeout < float("inf"):
        timeout = DEFAULT_TIMEOUT
    store = arguments[1] if len(arguments) == 2 else None
    dump = arguments[0]
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # output into a pager or head ends quietly
    # One deadline for the whole analysis: the walk over whatever the dump holds, and lldb.
    deadline = Deadline(timeout)
    try:
        dump = find_dump(arguments[0])
        analyze(dump, store, all_threads, deadline)
    except Failure as failure:
        message = str(failure)
    except AnalysisTimeout:
        message = "%s cannot be analyzed: the analysis took longer than %g s." % (dump, timeout)
    except lookup.LldbError as error:
        message = "%s cannot be analyzed: %s." % (dump, error)
    except Exception as error:  # hostile data must never end in a traceback
        message = "%s cannot be analyzed: %s (%s)." % (dump, type(error).__name__, error)
    else:
        return 0
    sys.stdout.flush()
    sys.stderr.write(clean("analyze-crash: " + message) + "\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
