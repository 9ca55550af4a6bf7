"""Hostile minidumps made from a real one: module names and paths replaced, CodeView
records added, counts and sizes overwritten, streams cut, module and memory lists and
the faulting thread's stack and registers replaced. Strings, records and new lists are
appended at the end of the file and the entries pointed at them."""
import struct

THREAD_LIST_STREAM = 3
MODULE_LIST_STREAM = 4
MEMORY_LIST_STREAM = 5
EXCEPTION_STREAM = 6
MODULE_ENTRY_SIZE = 108
THREAD_ENTRY_SIZE = 48
MEMORY_ENTRY_SIZE = 16
# The x86 CONTEXT's registers by their offsets.
CONTEXT_OFFSETS = {"edi": 156, "esi": 160, "ebx": 164, "edx": 168, "ecx": 172, "eax": 176, "ebp": 180,
                   "eip": 184, "esp": 196}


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
        """Registers of the exception's context (eip, esp, ebp, ...)."""
        (context_rva,) = struct.unpack_from("<I", self.data, self.stream_rva(EXCEPTION_STREAM) + 164)
        for name, value in registers.items():
            self.put(context_rva + CONTEXT_OFFSETS[name], value)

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
