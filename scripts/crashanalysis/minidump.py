"""Reads what the analysis needs from a minidump: the module list (name, base, size,
time stamp) and the exception stream (thread, code, address). Any damage is a
MinidumpError with a sentence that says what is wrong."""
import struct
from collections import namedtuple

Module = namedtuple("Module", "path name base size time_stamp")
Exception_ = namedtuple("Exception_", "thread_id code address")
Minidump = namedtuple("Minidump", "modules exception")

MODULE_LIST_STREAM = 4
EXCEPTION_STREAM = 6
MODULE_ENTRY_SIZE = 108


class MinidumpError(Exception):
    pass


def _unpack(data, fmt, offset, what):
    if offset < 0 or offset + struct.calcsize(fmt) > len(data):
        raise MinidumpError("it is cut short: %s lies beyond its end" % what)
    return struct.unpack_from(fmt, data, offset)


def _module_name(data, rva):
    (length,) = _unpack(data, "<I", rva, "a module name")
    raw = data[rva + 4:rva + 4 + length]
    if len(raw) != length:
        raise MinidumpError("it is cut short: a module name lies beyond its end")
    return raw.decode("utf-16-le", errors="replace")


def _streams(data):
    signature, _version, count, directory = _unpack(data, "<4sIII", 0, "the header")
    if signature != b"MDMP":
        raise MinidumpError("it is not a minidump (no MDMP signature)")
    streams = {}
    for i in range(count):
        kind, size, rva = _unpack(data, "<III", directory + 12 * i, "the stream directory")
        if rva + size > len(data):
            raise MinidumpError("it is cut short: stream %d lies beyond its end" % kind)
        streams.setdefault(kind, (rva, size))
    return streams


def _modules(data, rva):
    (count,) = _unpack(data, "<I", rva, "the module list")
    modules = []
    for i in range(count):
        entry = rva + 4 + MODULE_ENTRY_SIZE * i
        base, size, _checksum, time_stamp, name_rva = _unpack(data, "<QIIII", entry, "the module list")
        path = _module_name(data, name_rva)
        name = path.replace("/", "\\").rsplit("\\", 1)[-1]
        modules.append(Module(path, name, base, size, time_stamp))
    return modules


def read_minidump(path):
    with open(path, "rb") as dump:
        data = dump.read()
    if not data:
        raise MinidumpError("it is empty")
    streams = _streams(data)
    if MODULE_LIST_STREAM not in streams:
        raise MinidumpError("it has no module list")
    if EXCEPTION_STREAM not in streams:
        raise MinidumpError("it records no exception")
    modules = _modules(data, streams[MODULE_LIST_STREAM][0])
    rva = streams[EXCEPTION_STREAM][0]
    thread_id, _alignment, code, _flags, _record, address = _unpack(data, "<IIIIQQ", rva, "the exception")
    return Minidump(modules, Exception_(thread_id, code, address))


def module_at(modules, address):
    for module in modules:
        if module.base <= address < module.base + module.size:
            return module
    return None
