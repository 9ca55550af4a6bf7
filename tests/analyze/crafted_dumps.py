"""Hostile minidumps made from a real one: module names and paths replaced, CodeView
records added, counts and sizes overwritten, streams cut. Strings and records are
appended at the end of the file and the module entries pointed at them."""
import struct

THREAD_LIST_STREAM = 3
MODULE_LIST_STREAM = 4
MEMORY_LIST_STREAM = 5
EXCEPTION_STREAM = 6
MODULE_ENTRY_SIZE = 108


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

    def bytes(self):
        return bytes(self.data)


def identifier_bytes(identifier):
    """The 16 GUID bytes and the age of a store identifier ("%08X%04X%04X" + 16 hex + age)."""
    data1, data2, data3 = int(identifier[:8], 16), int(identifier[8:12], 16), int(identifier[12:16], 16)
    rest = bytes.fromhex(identifier[16:32])
    return struct.pack("<IHH", data1, data2, data3) + rest, int(identifier[32:], 16)
