"""A PE image from the symbol store, as the stack walk reads it: its preferred base, its
sections' bytes by virtual address (code for the call checks, .eh_frame for the unwind
rules), and its key and CodeView identifier as a symbol store files it. PE32 (x86) and
PE32+ (x64) alike; an x64 image's unwind tables are its exception directory (.pdata)."""
import struct
from collections import namedtuple

Section = namedtuple("Section", "name address size data executable")

IMAGE_SCN_MEM_EXECUTE = 0x20000000
IMAGE_DIRECTORY_ENTRY_EXCEPTION = 3
IMAGE_DIRECTORY_ENTRY_DEBUG = 6
IMAGE_DEBUG_TYPE_CODEVIEW = 2
MAX_IMAGE_SIZE = 256 << 20
# Optional header magic: (architecture, where the image base is and its format, where
# the count of data directories is).
LAYOUTS = {0x10B: ("x86", 28, "<I", 92), 0x20B: ("x86_64", 24, "<Q", 108)}


class ImageError(Exception):
    pass


def key_of(time_stamp, image_size):
    """The folder name a symbol store files a build's image under."""
    return "%08X%x" % (time_stamp, image_size)


def debug_file_of(record):
    """The debug file's name that a CodeView RSDS record gives after its age, "" when
    the record names none."""
    if len(record) < 25 or record[:4] != b"RSDS":
        return ""
    return record[24:].split(b"\0", 1)[0].decode("latin-1")


def identifier_of(record):
    """The folder name of a CodeView RSDS record (GUID and age), as symbol stores file a
    PDB: Data1 "%08X", Data2 and Data3 "%04X", the last eight bytes "%02X" each, the
    age "%x". None for anything else."""
    if len(record) < 24 or record[:4] != b"RSDS":
        return None
    data1, data2, data3 = struct.unpack_from("<IHH", record, 4)
    (age,) = struct.unpack_from("<I", record, 20)
    return "%08X%04X%04X%s%x" % (data1, data2, data3, "".join("%02X" % b for b in record[12:20]), age)


class PeImage:
    def __init__(self, data):
        # A store's image is data from outside too: whatever it is cut short at or
        # points beyond is no image.
        try:
            self._parse(data)
        except struct.error:
            raise ImageError("cut image")

    def _parse(self, data):
        if len(data) < 0x40 or data[:2] != b"MZ":
            raise ImageError("no PE image")
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if pe + 24 + 96 > len(data) or data[pe:pe + 4] != b"PE\0\0":
            raise ImageError("no PE image")
        section_count, self.time_stamp, symbol_table, symbol_count = struct.unpack_from("<HIII", data, pe + 6)
        # Names longer than eight characters (".eh_frame") are "/offset" into the COFF
        # string table behind the symbol table.
        strings = symbol_table + 18 * symbol_count
        (optional_size,) = struct.unpack_from("<H", data, pe + 20)
        optional = pe + 24
        layout = LAYOUTS.get(struct.unpack_from("<H", data, optional)[0])
        if layout is None:
            raise ImageError("no PE32 or PE32+ image")
        self.architecture, base_at, base_format, count_at = layout
        (self.image_base,) = struct.unpack_from(base_format, data, optional + base_at)
        (self.image_size,) = struct.unpack_from("<I", data, optional + 56)
        (directory_count,) = struct.unpack_from("<I", data, optional + count_at)
        directories = optional + count_at + 4
        self.sections = []
        table = optional + optional_size
        for i in range(section_count):
            entry = table + 40 * i
            if entry + 40 > len(data):
                raise ImageError("cut section table")
            raw_name, virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, entry)
            (characteristics,) = struct.unpack_from("<I", data, entry + 36)
            # A view, not a copy: sections may all claim the whole file.
            content = memoryview(data)[raw_offset:raw_offset + min(raw_size, virtual_size or raw_size)]
            name = raw_name.rstrip(b"\0")
            if name[:1] == b"/" and name[1:].isdigit() and symbol_table:
                at = strings + int(name[1:])
                name = data[at:data.find(b"\0", at, at + 256)]
            self.sections.append(Section(name.decode("latin-1"), self.image_base + rva,
                                         max(virtual_size, len(content)), content,
                                         bool(characteristics & IMAGE_SCN_MEM_EXECUTE)))
        self.identifier = None
        self.debug_file = ""
        self.codeview_record = None
        # (address, size) of the exception directory: x64's RUNTIME_FUNCTION table.
        self.exception_table = (0, 0)
        if directory_count > IMAGE_DIRECTORY_ENTRY_EXCEPTION:
            rva, size = struct.unpack_from("<II", data, directories + 8 * IMAGE_DIRECTORY_ENTRY_EXCEPTION)
            self.exception_table = (self.image_base + rva, size) if rva else (0, 0)
        if directory_count > IMAGE_DIRECTORY_ENTRY_DEBUG:
            debug_rva, debug_size = struct.unpack_from("<II", data, directories + 8 * IMAGE_DIRECTORY_ENTRY_DEBUG)
            self.identifier = self._codeview(debug_rva, debug_size)

    def _codeview(self, rva, size):
        directory = self.read(self.image_base + rva, size) or b""
        for offset in range(0, len(directory) - 27, 28):
            kind, record_size, record_rva = struct.unpack_from("<III", directory, offset + 12)
            if kind == IMAGE_DEBUG_TYPE_CODEVIEW:
                record = self.read(self.image_base + record_rva, record_size) or b""
                self.codeview_record = record or None
                self.debug_file = debug_file_of(record)
                return identifier_of(record)
        return None

    @property
    def key(self):
        return key_of(self.time_stamp, self.image_size)

    def section(self, name):
        return next((section for section in self.sections if section.name == name), None)

    def section_at(self, address):
        for section in self.sections:
            if section.address <= address < section.address + section.size:
                return section
        return None

    def read(self, address, size):
        """Bytes at a virtual address of the image, None where it has none."""
        section = self.section_at(address)
        if section is None or size < 0:
            return None
        start = address - section.address
        raw = section.data[start:start + size]
        return bytes(raw) if len(raw) == size else None


def load(path):
    with open(path, "rb") as image:
        data = image.read(MAX_IMAGE_SIZE)
    return PeImage(data)
