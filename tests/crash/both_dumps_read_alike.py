#!/usr/bin/env python3
"""Two dumps of one fault, the platform writer's and the library's own, as a collector's
readers see them: Breakpad's minidump_stackwalk and minidump_dump, lldb-14 and the
analysis must read the same threads, contexts, modules, versions, CodeView records and
frames from both.

usage: both_dumps_read_alike.py PLATFORM_DUMP OWN_DUMP HOST_EXE SYMBOL_STORE
Prints one line per reader ("same" or its differences); exit code 1 when any differ."""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import breakpad  # noqa: E402

# What each writer places where it likes, or counts its own way: offsets in the file,
# the stack's first bytes (the platform's starts a word below the stack pointer), the
# suspend count, the file's own header and directory; and Breakpad's INFO log lines.
MINIDUMP_DUMP_SKIPPED = re.compile(
    r"^\s*(\S*rva|stack\.\S+|suspend_count|location\.\S+|stream_\S+|checksum|time_date_stamp|flags|"
    r"thread_context\.data_size|context_flags|float_save\.\S+|extended_registers\[512\]|"
    r"dr[0-7]|misc_record\.\S+)\s*=")


def run(command, timeout=120):
    """The command's output; a reader that hangs on a dump (lldb-14 on a damaged one) is
    ended and read as one line that says so."""
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=timeout, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return "%s: no end within %d s\n" % (os.path.basename(command[0]), timeout)
    return done.stdout


def stackwalk(dump, store):
    return run([os.path.join(breakpad.tools_dir(), "minidump_stackwalk"), "-m", dump, store]).splitlines()


def section(lines, start, stop):
    """The lines from the first that starts with start up to one that starts with one of
    stop ("" stops at an empty line)."""
    out, inside = [], False
    for line in lines:
        if line.startswith(start):
            inside = True
        elif inside and any(line.startswith(s) if s else not line for s in stop):
            break
        if inside:
            out.append(line)
    return out


def minidump_dump(dump):
    """The thread list with its contexts and the module list with versions and CodeView."""
    lines = run([os.path.join(breakpad.tools_dir(), "minidump_dump"), dump]).splitlines()
    lines = [line for line in lines if " INFO: " not in line]
    kept = section(lines, "MinidumpThreadList", ("MinidumpModuleList",))
    kept += section(lines, "MinidumpModuleList", ("MinidumpMemoryList", "MinidumpException", "MinidumpSystemInfo"))
    kept += section(lines, "MDRawSystemInfo", ("",))
    # Wine's x64 writer gives the feature bits and leaves the rest of the union as its
    # stack held it: the x86 view of those bytes, which Breakpad calls invalid, is noise.
    if "  cpu.x86_cpu_info (invalid):" in kept:
        kept = [line for line in kept if not line.startswith("  cpu.x86_cpu_info.")]
    return [line for line in kept if line and not line.startswith("0x") and not MINIDUMP_DUMP_SKIPPED.match(line)
            and not line.startswith("Stack")]


def lldb(dump, host):
    debug = host + ".debug"
    commands = ["target create '%s' --core '%s'" % (host, dump)]
    if os.path.exists(debug):
        commands.append("target symbols add '%s'" % debug)
    commands += ["thread list", "bt all", "image list"]
    args = ["lldb-14", "-b"]
    for command in commands:
        args += ["-o", command]
    lines = run(args).splitlines()
    # The echoed commands name the dump; the core's own line names its file.
    lines = [line for line in lines if not line.startswith("(lldb)") and dump not in line and "Core file" not in line]
    return cut_at_frame_outside_images(lines)


LLDB_FRAME = re.compile(r"^\s*\*?\s*frame #(\d+): 0x[0-9a-f]+(.*)$")


def cut_at_frame_outside_images(lines):
    """Each backtrace up to its first frame, past the top, at an address in no image.
    There the walk has lost its way, and lldb-14 goes on only where the dump has no map
    of the address space (the platform's): with the own dump's map it sees that the
    address is no code and stops."""
    out, lost = [], False
    for line in lines:
        frame = LLDB_FRAME.match(line)
        if not frame:
            lost = False
            out.append(line)
        elif not lost and (frame.group(1) == "0" or frame.group(2).strip()):
            out.append(line)
        else:
            lost = True
    return out


def analysis(dump, store, report):
    """The analysis of a crash folder with the dump as Crash.dmp and the crash's ErrorLog.txt."""
    script = os.path.join(ROOT, "scripts", "analyze-crash.sh")
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(dump, os.path.join(folder, "Crash.dmp"))
        shutil.copy(report, os.path.join(folder, "ErrorLog.txt"))
        lines = run(["bash", script, "--all-threads", folder, store]).splitlines()
    return [line for line in lines if not line.startswith("Crash dump:")]


def main(argv):
    platform_dump, own_dump, host, store = argv[1:5]
    readers = [
        ("minidump_stackwalk", lambda dump: stackwalk(dump, store)),
        ("minidump_dump", minidump_dump),
        ("lldb-14", lambda dump: lldb(dump, host)),
        ("analysis", lambda dump: analysis(dump, store, os.path.join(os.path.dirname(platform_dump), "ErrorLog.txt"))),
    ]
    differ = False
    for name, read in readers:
        platform_lines, own_lines = read(platform_dump), read(own_dump)
        if not platform_lines:
            print("%s: read nothing from the platform's dump" % name)
            differ = True
        elif platform_lines == own_lines:
            print("%s: same (%d lines)" % (name, len(own_lines)))
        else:
            differ = True
            print("%s: differs" % name)
            for line in difflib.unified_diff(platform_lines, own_lines, "platform", "own", n=1, lineterm=""):
                print("  " + line)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
