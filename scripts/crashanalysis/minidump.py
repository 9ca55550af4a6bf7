"""Reads what the analysis needs from a minidump, treating every byte of it as hostile:
the processor architecture (x86 or AMD64), the module list (name, base, size, time
stamp, CodeView identifier), the exception stream (thread, code, address, parameters,
registers), the thread list (registers and stack of each thread) and the memory the
dump holds. Every count, size and offset is
checked against the file; any damage is a MinidumpError with a sentence that says what
is wrong."""
import bisect
import mmap
import os
import stat
import struct
from collections import namedtuple

from peimage import identifier_of

Module = namedtuple("Module", "path name base size time_stamp identifier")
Exception_ = namedtuple("Exception_", "thread_id code flags address parameters registers")
Thread = namedtuple("Thread", "thread_id stack_start stack_end registers")
Minidump = namedtuple("Minidump", "architecture modules exception threads memory")

THREAD_LIST_STREAM = 3
MODULE_LIST_STREAM = 4
MEMORY_LIST_STREAM = 5
EXCEPTION_STREAM = 6
SYSTEM_INFO_STREAM = 7
MODULE_ENTRY_SIZE = 108
THREAD_ENTRY_SIZE = 48
MEMORY_ENTRY_SIZE = 16
MAX_EXCEPTION_PARAMETERS = 15
# Module paths are at most 32767 UTF-16 characters on Windows.
MAX_NAME_BYTES = 2 * 32767
# The x86 CONTEXT: the general registers from Edi on, Eip, EFlags and Esp.
CONTEXT_REGISTERS_END = 200
CONTEXT_REGISTERS = (("edi", 156), ("esi", 160), ("ebx", 164), ("edx", 168), ("ecx", 172), ("eax", 176),
                     ("ebp", 180), ("eip", 184), ("esp", 196))
# The AMD64 CONTEXT: its flags, and the general registers from Rax on and Rip.
AMD64_CONTEXT_REGISTERS_END = 0x100
AMD64_CONTEXT_REGISTERS = tuple((name, 0x78 + 8 * i) for i, name in enumerate(
    ("rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15",
     "rip")))
AMD64_CONTEXT_FLAGS_AT = 0x30
CONTEXT_AMD64 = 0x100000
MAX_CODEVIEW_SIZE = 4096
X86, AMD64 = "x86", "amd64"
# MINIDUMP_SYSTEM_INFO's ProcessorArchitecture.
ARCHITECTURES = {0: X86, 9: AMD64}
# Each architecture's registers: where they end in its CONTEXT, their offsets and width.
LAYOUTS = {X86: (CONTEXT_REGISTERS_END, CONTEXT_REGISTERS, "<I"),
           AMD64: (AMD64_CONTEXT_REGISTERS_END, AMD64_CONTEXT_REGISTERS, "<Q")}


class MinidumpError(Exception):
    pass


def _unpack(data, fmt, offset, what):
    if offset < 0 or offset + struct.calcsize(fmt) > len(data):
        raise MinidumpError("it is cut short: %s lies beyond its end" % what)
    return struct.unpack_from(fmt, data, offset)


def _counted(data, rva, stream_size, entry_size, what):
    """The entry count at the start of a list stream, checked against the stream's size."""
    (count,) = _unpack(data, "<I", rva, what)
    if 4 + count * entry_size > stream_size:
        raise MinidumpError("%s claims %d entries, more than its stream holds" % (what, count))
    return count


class _ModuleNames:
    """The (path, file name) of the name at each offset, read once however many entries
    point at it; the names read may add up to the dump's size at most, so that entries
    pointing into one long name at many offsets can't multiply it."""

    def __init__(self, data):
        self._data = data
        self._read = {}
        self._budget = len(data)

    def at(self, rva):
        if rva not in self._read:
            (length,) = _unpack(self._data, "<I", rva, "a module name")
            if length > MAX_NAME_BYTES or length % 2:
                raise MinidumpError("a module name has an impossible length (%d bytes)" % length)
            raw = self._data[rva + 4:rva + 4 + length]
            if len(raw) != length:
                raise MinidumpError("it is cut short: a module name lies beyond its end")
            self._budget -= length
            if self._budget < 0:
                raise MinidumpError("its module names overlap: together they are longer than the dump")
            path = raw.decode("utf-16-le", errors="replace")
            self._read[rva] = (path, _file_name(path))
        return self._read[rva]


def _file_name(path):
    return path.replace("/", "\\").rsplit("\\", 1)[-1]


def _identifier(data, size, rva):
    """The module's CodeView identifier, or None without an RSDS record (Wine writes
    none; Windows does)."""
    if size > MAX_CODEVIEW_SIZE or rva + size > len(data):
        return None
    return identifier_of(data[rva:rva + size])


def _streams(data):
    signature, _version, count, directory = _unpack(data, "<4sIII", 0, "the header")
    if signature != b"MDMP":
        raise MinidumpError("it is not a minidump (no MDMP signature)")
    if directory + 12 * count > len(data):
        raise MinidumpError("it is cut short: its stream directory of %d entries lies beyond its end" % count)
    streams = {}
    for i in range(count):
        kind, size, rva = _unpack(data, "<III", directory + 12 * i, "the stream directory")
        if rva + size > len(data):
            raise MinidumpError("it is cut short: stream %d lies beyond its end" % kind)
        streams.setdefault(kind, (rva, size))
    return streams


def _modules(data, rva, stream_size):
    count = _counted(data, rva, stream_size, MODULE_ENTRY_SIZE, "the module list")
    modules = []
    names = _ModuleNames(data)
    for i in range(count):
        entry = rva + 4 + MODULE_ENTRY_SIZE * i
        base, size, _checksum, time_stamp, name_rva = _unpack(data, "<QIIII", entry, "the module list")
        cv_size, cv_rva = _unpack(data, "<II", entry + 76, "the module list")
        path, name = names.at(name_rva)
        modules.append(Module(path, name, base, size, time_stamp, _identifier(data, cv_size, cv_rva)))
    return modules


def _registers(data, size, rva, what, architecture):
    end, offsets, width = LAYOUTS[architecture]
    if size < end or rva + size > len(data):
        raise MinidumpError("%s holds no %s registers" % (what, "x86" if architecture == X86 else "x64"))
    return dict((name, _unpack(data, width, rva + offset, what)[0]) for name, offset in offsets)


def _architecture(data, streams):
    """The system information's processor architecture; without that stream, AMD64 when
    the exception's context says so (the x86 reading of a dump stays as it always was)."""
    if SYSTEM_INFO_STREAM in streams:
        (number,) = _unpack(data, "<H", streams[SYSTEM_INFO_STREAM][0], "the system information")
        if number not in ARCHITECTURES:
            raise MinidumpError("its processor architecture %d is neither x86 nor AMD64" % number)
        return ARCHITECTURES[number]
    context_size, context_rva = _unpack(data, "<II", streams[EXCEPTION_STREAM][0] + 160, "the exception")
    if context_size >= AMD64_CONTEXT_REGISTERS_END and context_rva + context_size <= len(data):
        (flags,) = _unpack(data, "<I", context_rva + AMD64_CONTEXT_FLAGS_AT, "the exception's context")
        if flags & CONTEXT_AMD64:
            return AMD64
    return X86


def _exception(data, rva, architecture):
    thread_id, _alignment, code, flags, _record, address, count = _unpack(data, "<IIIIQQI", rva, "the exception")
    parameters = _unpack(data, "<%dQ" % MAX_EXCEPTION_PARAMETERS, rva + 40, "the exception")
    context_size, context_rva = _unpack(data, "<II", rva + 160, "the exception")
    registers = _registers(data, context_size, context_rva, "the exception's context", architecture)
    return Exception_(thread_id, code, flags, address, parameters[:min(count, MAX_EXCEPTION_PARAMETERS)], registers)


def _threads(data, rva, stream_size, architecture):
    count = _counted(data, rva, stream_size, THREAD_ENTRY_SIZE, "the thread list")
    threads = []
    for i in range(count):
        entry = rva + 4 + THREAD_ENTRY_SIZE * i
        (thread_id,) = _unpack(data, "<I", entry, "the thread list")
        stack_start, stack_size, _stack_rva, context_size, context_rva = _unpack(data, "<QIIII", entry + 24,
                                                                                 "the thread list")
        registers = _registers(data, context_size, context_rva, "the context of thread %d" % thread_id,
                               architecture)
        threads.append(Thread(thread_id, stack_start, stack_start + stack_size, registers))
    return threads


class Memory:
    """The memory ranges that the dump holds, read by address."""

    def __init__(self, data, rva, stream_size):
        count = _counted(data, rva, stream_size, MEMORY_ENTRY_SIZE, "the memory list")
        ranges = []
        for i in range(count):
            start, size, data_rva = _unpack(data, "<QII", rva + 4 + MEMORY_ENTRY_SIZE * i, "the memory list")
            if data_rva + size > len(data):
                raise MinidumpError("it is cut short: a memory range lies beyond its end")
            ranges.append((start, start + size, data_rva))
        ranges.sort()
        self._data = data
        self._ranges = ranges
        self._starts = [start for start, _, _ in ranges]

    def read(self, address, size):
        """The bytes at the address, or None when the dump does not hold all of them."""
        i = bisect.bisect_right(self._starts, address) - 1
        if i < 0:
            return None
        start, end, rva = self._ranges[i]
        if address + size > end:
            return None
        return self._data[rva + address - start:rva + address - start + size]

    def word(self, address):
        raw = self.read(address, 4)
        return struct.unpack("<I", raw)[0] if raw is not None else None

    def qword(self, address):
        raw = self.read(address, 8)
        return struct.unpack("<Q", raw)[0] if raw is not None else None


def _open_regular(path, what):
    """A descriptor of the regular file; opening never blocks (a FIFO in its place is
    refused, not waited for)."""
    descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    if not stat.S_ISREG(os.fstat(descriptor).st_mode):
        os.close(descriptor)
        raise MinidumpError("%s is no regular file" % what)
    return descriptor


def read_file(path, limit, what):
    """At most limit bytes from the start of a regular file."""
    descriptor = _open_regular(path, what)
    try:
        return os.read(descriptor, limit)
    finally:
        os.close(descriptor)


def read_minidump(path):
    descriptor = _open_regular(path, "it")
    try:
        if os.fstat(descriptor).st_size == 0:
            raise MinidumpError("it is empty")
        # Mapped, not read: a dump of a whole process's memory costs no memory here.
        data = mmap.mmap(descriptor, 0, access=mmap.ACCESS_READ)
    finally:
        os.close(descriptor)
    streams = _streams(data)
    for kind, missing in ((MODULE_LIST_STREAM, "it has no module list"), (EXCEPTION_STREAM, "it records no exception"),
                          (THREAD_LIST_STREAM, "it has no thread list"), (MEMORY_LIST_STREAM, "it holds no memory")):
        if kind not in streams:
            raise MinidumpError(missing)
    architecture = _architecture(data, streams)
    modules = _modules(data, *streams[MODULE_LIST_STREAM])
    exception = _exception(data, streams[EXCEPTION_STREAM][0], architecture)
    threads = _threads(data, *streams[THREAD_LIST_STREAM], architecture)
    memory = Memory(data, *streams[MEMORY_LIST_STREAM])
    return Minidump(architecture, modules, exception, threads, memory)


class ModuleMap:
    """The dump's modules by address. Modules do not overlap in a process; in a dump
    where they do, an address belongs to the nearest module starting below it."""

    def __init__(self, modules):
        self._sorted = sorted(modules, key=lambda module: module.base)
        self._bases = [module.base for module in self._sorted]

    def at(self, address):
        i = bisect.bisect_right(self._bases, address) - 1
        if i < 0:
            return None
        module = self._sorted[i]
        return module if address < module.base + module.size else None


def module_at(modules, address):
    """The module of a list that holds the address (for one look-up; ModuleMap for many)."""
    return ModuleMap(modules).at(address)
