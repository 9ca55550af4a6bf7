"""Hostile minidumps made from a real one: module names and paths replaced, CodeView
records added, counts and sizes overwritten, streams cut, module and memory lists and
the faulting thread's stack and registers replaced. Strings, records and new lists are
appended at the end of the file and the entries pointed at them."""
import struct

THREAD_LIST_STREAM = 3
MODULE_LIST_STREAM = 4
MEMORY_LIST_STREAM = 5
EXCEPTION_STREAM = 6
SYSTEM_INFO_STREAM = 7
MODULE_ENTRY_SIZE = 108
THREAD_ENTRY_SIZE = 48
MEMORY_ENTRY_SIZE = 16
# The x86 CONTEXT's registers by their offsets.
CONTEXT_OFFSETS = {"edi": 156, "esi": 160, "ebx": 164, "edx": 168, "ecx": 172, "eax": 176, "ebp": 180,
                   "eip": 184, "esp": 196}
# The AMD64 CONTEXT's: Rax on, and Rip; 64 bits each.
AMD64_CONTEXT_OFFSETS = dict((name, 0x78 + 8 * i) for i, name in enumerate(
    ("rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15",
     "rip")))


class CraftedDump:
    def __init__(self, data):
        self.data = bytearray(data)

    def streams(self):
        """{kind: (offset of its directory entry, rva, size)}."""
        count, directory = struct.unpack_from("<II", self.data, 8)
        found = {}
        for i in range(count):
            kind, size, rva = struct.unpack_from("<III", self.data, directory + 12 * i)
            found.setdefault(kind, (directory + 12 * i, rva, size))
        return found

    def stream_rva(self, kind):
        return self.streams()[kind][1]

    def put(self, offset, value):
        struct.pack_into("<I", self.data, offset, value)

    def append(self, blob):
        while len(self.data) % 4:
            self.data.append(0)
        rva = len(self.data)
        self.data += blob
        return rva

    def module_entry(self, index):
        return self.stream_rva(MODULE_LIST_STREAM) + 4 + MODULE_ENTRY_SIZE * index

    def module_names(self):
        rva = self.stream_rva(MODULE_LIST_STREAM)
        (count,) = struct.unpack_from("<I", self.data, rva)
        names = []
        for i in range(count):
            (name_rva,) = struct.unpack_from("<I", self.data, self.module_entry(i) + 20)
            (length,) = struct.unpack_from("<I", self.data, name_rva)
            names.append(bytes(self.data[name_rva + 4:name_rva + 4 + length]).decode("utf-16-le"))
        return names

    def module_index(self, file_name):
        names = [path.replace("/", "\\").rsplit("\\", 1)[-1].lower() for path in self.module_names()]
        return names.index(file_name.lower())

    def set_module_path(self, index, path):
        encoded = path.encode("utf-16-le")
        self.put(self.module_entry(index) + 20, self.append(struct.pack("<I", len(encoded)) + encoded + b"\0\0"))

    def set_codeview(self, index, guid, age):
        """An RSDS record as Windows' dumps carry it: GUID (16 bytes as stored), age, and
        an empty PDB name."""
        record = b"RSDS" + guid + struct.pack("<I", age) + b"\0"
        rva = self.append(record)
        self.put(self.module_entry(index) + 76, len(record))
        self.put(self.module_entry(index) + 80, rva)

    def module_field(self, index, offset, fmt="<I"):
        return struct.unpack_from(fmt, self.data, self.module_entry(index) + offset)[0]

    def set_modules(self, entries):
        """A new module list of these 108-byte entries, at the end of the file."""
        blob = struct.pack("<I", len(entries)) + b"".join(entries)
        self._point_stream(MODULE_LIST_STREAM, self.append(blob), len(blob))

    def module_bytes(self, index):
        entry = self.module_entry(index)
        return bytes(self.data[entry:entry + MODULE_ENTRY_SIZE])

    def add_memory(self, address, content):
        """One more memory range: a new memory list (the old ranges and this one) at the end."""
        _, rva, _ = self.streams()[MEMORY_LIST_STREAM]
        (count,) = struct.unpack_from("<I", self.data, rva)
        old = bytes(self.data[rva + 4:rva + 4 + MEMORY_ENTRY_SIZE * count])
        content_rva = self.append(content)
        blob = struct.pack("<I", count + 1) + old + struct.pack("<QII", address, len(content), content_rva)
        self._point_stream(MEMORY_LIST_STREAM, self.append(blob), len(blob))

    def faulting_thread_entry(self):
        (thread_id,) = struct.unpack_from("<I", self.data, self.stream_rva(EXCEPTION_STREAM))
        rva = self.stream_rva(THREAD_LIST_STREAM)
        (count,) = struct.unpack_from("<I", self.data, rva)
        for i in range(count):
            entry = rva + 4 + THREAD_ENTRY_SIZE * i
            if struct.unpack_from("<I", self.data, entry)[0] == thread_id:
                return entry
        raise AssertionError("no faulting thread")

    def set_faulting_stack(self, start, size, rva):
        struct.pack_into("<QII", self.data, self.faulting_thread_entry() + 24, start, size, rva)

    def set_fault_registers(self, **registers):
        """Registers of the exception's context (eip, esp, ebp, ... or rip, rsp, ...)."""
        (context_rva,) = struct.unpack_from("<I", self.data, self.stream_rva(EXCEPTION_STREAM) + 164)
        for name, value in registers.items():
            if name in AMD64_CONTEXT_OFFSETS:
                struct.pack_into("<Q", self.data, context_rva + AMD64_CONTEXT_OFFSETS[name], value)
            else:
                self.put(context_rva + CONTEXT_OFFSETS[name], value)

    def set_architecture(self, number):
        """The system information's processor architecture."""
        struct.pack_into("<H", self.data, self.stream_rva(SYSTEM_INFO_STREAM), number)

    def _point_stream(self, kind, rva, size):
        directory_entry, _, _ = self.streams()[kind]
        struct.pack_into("<II", self.data, directory_entry + 4, size, rva)

    def bytes(self):
        return bytes(self.data)


def identifier_bytes(identifier):
    """The 16 GUID bytes and the age of a store identifier ("%08X%04X%04X" + 16 hex + age)."""
    data1, data2, data3 = int(identifier[:8], 16), int(identifier[8:12], 16), int(identifier[12:16], 16)
    rest = bytes.fromhex(identifier[16:32])
    return struct.pack("<IHH", data1, data2, data3) + rest, int(identifier[32:], 16)


def damaged_dumps(dump, architecture):
    """(case, the dump damaged so, the reason the analysis gives) for a real dump of
    either architecture ("x86" or "x64"): the same bounds hold for both."""
    streams = CraftedDump(dump).streams()

    def changed(offset, value):
        copy = CraftedDump(dump)
        copy.put(offset, value)
        return copy.bytes()

    modules, threads, memory, exception = (streams[kind][1] for kind in (
        MODULE_LIST_STREAM, THREAD_LIST_STREAM, MEMORY_LIST_STREAM, EXCEPTION_STREAM))
    (first_name,) = struct.unpack_from("<I", dump, modules + 4 + 20)
    (thread_id,) = struct.unpack_from("<I", dump, threads + 4)
    return [
        ("huge stream count", changed(8, 0xFFFFFFFF), "it is cut short: its stream directory"),
        ("huge module count", changed(modules, 0x7FFFFFFF), "the module list claims 2147483647 entries"),
        ("huge thread count", changed(threads, 0xFFFFFFFF), "the thread list claims 4294967295 entries"),
        ("huge memory range count", changed(memory, 0x10000000), "the memory list claims"),
        ("huge name length", changed(first_name, 0xFFFFFFF0), "a module name has an impossible length"),
        ("huge stream size", changed(streams[MEMORY_LIST_STREAM][0] + 4, 0x7FFFFFFF),
         "it is cut short: stream 5 lies beyond its end"),
        ("huge memory range", changed(memory + 4 + 8, 0x7FFFFFFF), "it is cut short: a memory range"),
        ("context beyond the end", changed(exception + 164, len(dump) + 4096),
         "the exception's context holds no %s registers" % architecture),
        ("thread's context beyond the end", changed(threads + 4 + 44, len(dump) + 4096),
         "the context of thread %d holds no %s registers" % (thread_id, architecture)),
        ("no such faulting thread", changed(exception, 0xDEAD),
         "its faulting thread 57005 is not in its thread list"),
        ("cut in the thread list", dump[:threads + 30], "it is cut short"),
        ("cut in the memory list", dump[:memory + 20], "it is cut short"),
    ]
