"""What a debug file's DWARF (versions 2 to 4, as GCC writes it for mingw-w64 i686) says
about the code: each function's address ranges and names, and the line table.

    functions(sections)  [(low, high, linkage name or "", name or "")], one per range
    lines(sections)      [(low, high, file path, line)], every row of every sequence
sections maps a section's name (".debug_info") to its bytes. Addresses are as the
image's sections have them (the image base included)."""
import posixpath
import struct

import cfi


class DwarfError(Exception):
    pass


TAG_COMPILE_UNIT, TAG_SUBPROGRAM = 0x11, 0x2E
AT_NAME, AT_LOW_PC, AT_HIGH_PC, AT_RANGES = 0x03, 0x11, 0x12, 0x55
AT_COMP_DIR, AT_STMT_LIST = 0x1B, 0x10
AT_SPECIFICATION, AT_ABSTRACT_ORIGIN, AT_LINKAGE_NAME, AT_MIPS_LINKAGE_NAME = 0x47, 0x31, 0x6E, 0x2007
FORM_ADDR = 0x01
# What a name is found through: the declaration a definition completes, or the
# abstract instance an out-of-line copy stands for.
REFERENCES = (AT_SPECIFICATION, AT_ABSTRACT_ORIGIN)
WANTED = (AT_NAME, AT_LOW_PC, AT_HIGH_PC, AT_RANGES, AT_COMP_DIR, AT_STMT_LIST, AT_LINKAGE_NAME,
          AT_MIPS_LINKAGE_NAME) + REFERENCES


class _Reader(cfi._Reader):
    """cfi's reader of the same encodings, with DWARF's errors and its strings as text."""
    error = DwarfError

    def string(self):
        return super().string().decode("utf-8", "replace")

    def skip(self, size):
        if size < 0 or self.offset + size > self.end:
            raise DwarfError("cut entry")
        self.offset += size


def _string_at(data, offset):
    end = data.find(b"\0", offset)
    if offset >= len(data) or end < 0:
        raise DwarfError("string offset out of its section")
    return data[offset:end].decode("utf-8", "replace")


def _abbreviations(data, offset):
    reader = _Reader(data, offset)
    table = {}
    while True:
        code = reader.uleb()
        if code == 0:
            return table
        tag = reader.uleb()
        reader.take("<B")  # has children: the walk follows the null entries instead
        attributes = []
        while True:
            name, form = reader.uleb(), reader.uleb()
            if name == 0 and form == 0:
                break
            attributes.append((name, form, reader.sleb() if form == 0x21 else None))
        table[code] = (tag, attributes)


def _value(reader, form, implicit, unit, strings):
    """The attribute's value: numbers and addresses as ints, references as offsets into
    .debug_info, strings as str, blocks skipped (None)."""
    address_size, unit_offset = unit
    if form == FORM_ADDR:
        return reader.take("<I" if address_size == 4 else "<Q")
    if form in (0x0B, 0x11, 0x0C):  # data1, ref1, flag
        value = reader.take("<B")
    elif form in (0x05, 0x12):  # data2, ref2
        value = reader.take("<H")
    elif form in (0x06, 0x13, 0x17, 0x10):  # data4, ref4, sec_offset, ref_addr
        value = reader.take("<I")
    elif form in (0x07, 0x14, 0x20):  # data8, ref8, ref_sig8
        value = reader.take("<Q")
    elif form in (0x0F, 0x15):  # udata, ref_udata
        value = reader.uleb()
    elif form == 0x0D:
        return reader.sleb()
    elif form == 0x08:
        return reader.string()
    elif form == 0x0E:  # strp
        return _string_at(strings, reader.take("<I"))
    elif form in (0x09, 0x18):  # block, exprloc
        reader.skip(reader.uleb())
        return None
    elif form in (0x0A, 0x03, 0x04):  # block1, block2, block4
        reader.skip(reader.take({0x0A: "<B", 0x03: "<H", 0x04: "<I"}[form]))
        return None
    elif form == 0x19:  # flag_present
        return 1
    elif form == 0x21:  # implicit_const
        return implicit
    elif form == 0x16:  # indirect
        return _value(reader, reader.uleb(), implicit, unit, strings)
    else:
        raise DwarfError("attribute form 0x%x" % form)
    # Unit-relative references become offsets into the section.
    return value + unit_offset if form in (0x11, 0x12, 0x13, 0x14, 0x15) else value


def _entries(sections):
    """{offset: (tag, {attribute: value}, unit offset)} of the entries that carry an
    attribute of WANTED."""
    info = sections.get(".debug_info", b"")
    abbrev = sections.get(".debug_abbrev", b"")
    strings = sections.get(".debug_str", b"")
    entries = {}
    offset = 0
    while offset + 11 <= len(info):
        (length,) = struct.unpack_from("<I", info, offset)
        if length >= 0xFFFFFFF0:
            raise DwarfError("64-bit DWARF")
        end = offset + 4 + length
        reader = _Reader(info[:end], offset + 4)
        version = reader.take("<H")
        if not 2 <= version <= 4:
            # DWARF 5: parts of the runtime libraries, built elsewhere; our own code is
            # built with DWARF 4 (cmake/SymbolStore.cmake). Their functions keep their
            # public symbols.
            offset = end
            continue
        abbrev_offset = reader.take("<I")
        address_size = reader.take("<B")
        table = _abbreviations(abbrev, abbrev_offset)
        unit = (address_size, offset)
        while reader.offset < end:
            at = reader.offset
            code = reader.uleb()
            if code == 0:
                continue
            if code not in table:
                raise DwarfError("abbreviation %d" % code)
            tag, attributes = table[code]
            values = {}
            for name, form, implicit in attributes:
                value = _value(reader, form, implicit, unit, strings)
                if name in WANTED:
                    values[name] = (value, form)
            if values:
                entries[at] = (tag, values, offset)
        offset = end
    return entries


def _name(entries, offset, attribute, depth=0):
    entry = entries.get(offset)
    if entry is None or depth > 8:
        return ""
    values = entry[1]
    if attribute in values and isinstance(values[attribute][0], str):
        return values[attribute][0]
    for reference in REFERENCES:
        if reference in values:
            name = _name(entries, values[reference][0], attribute, depth + 1)
            if name:
                return name
    return ""


def _ranges(sections, offset, base):
    data = sections.get(".debug_ranges", b"")
    result = []
    while offset + 8 <= len(data):
        low, high = struct.unpack_from("<II", data, offset)
        offset += 8
        if low == 0 and high == 0:
            break
        if low == 0xFFFFFFFF:
            base = high
        elif low < high:
            result.append((base + low, base + high))
    return result


def _units(entries):
    return {offset: values for offset, (tag, values, _) in entries.items() if tag == TAG_COMPILE_UNIT}


def functions(sections):
    entries = _entries(sections)
    units = _units(entries)
    result = []
    for offset, (tag, values, unit) in entries.items():
        if tag != TAG_SUBPROGRAM:
            continue
        if AT_LOW_PC in values and AT_HIGH_PC in values:
            low = values[AT_LOW_PC][0]
            high, form = values[AT_HIGH_PC]
            spans = [(low, high if form == FORM_ADDR else low + high)]
        elif AT_RANGES in values:
            base = units.get(unit, {}).get(AT_LOW_PC, (0, 0))[0]
            spans = _ranges(sections, values[AT_RANGES][0], base)
        else:
            continue
        linkage = _name(entries, offset, AT_LINKAGE_NAME) or _name(entries, offset, AT_MIPS_LINKAGE_NAME)
        name = _name(entries, offset, AT_NAME)
        result += [(low, high, linkage, name) for low, high in spans if low and low < high]
    return sorted(result)


def lines(sections):
    data = sections.get(".debug_line", b"")
    units = _units(_entries(sections))
    result = []
    for values in units.values():
        if AT_STMT_LIST in values:
            directory = values.get(AT_COMP_DIR, ("", 0))[0]
            result += _line_program(data, values[AT_STMT_LIST][0], directory if isinstance(directory, str) else "")
    return sorted(result)


def _line_program(data, offset, comp_dir):
    reader = _Reader(data, offset)
    length = reader.take("<I")
    end = reader.offset + length
    if length >= 0xFFFFFFF0 or end > len(data):
        raise DwarfError("cut line program")
    reader.data = data[:end]
    version = reader.take("<H")
    if not 2 <= version <= 4:
        raise DwarfError("line table version %d" % version)
    header_length = reader.take("<I")
    program = reader.offset + header_length
    min_length = reader.take("<B")
    if version >= 4:
        reader.take("<B")  # operations per instruction: 1 on x86
    reader.take("<B")  # default is_stmt: every row counts for a symbol file
    line_base = reader.take("<b")
    line_range = reader.take("<B")
    opcode_base = reader.take("<B")
    if line_range == 0:
        raise DwarfError("line range 0")
    operand_counts = [reader.take("<B") for _ in range(opcode_base - 1)]
    directories = [comp_dir]
    while True:
        directory = reader.string()
        if not directory:
            break
        directories.append(posixpath.join(comp_dir, directory))
    files = [None]

    def add_file():
        name = reader.string()
        if not name:
            return False
        index = reader.uleb()
        reader.uleb()
        reader.uleb()
        folder = directories[index] if index < len(directories) else comp_dir
        files.append(posixpath.normpath(posixpath.join(folder, name)))
        return True

    while add_file():
        pass
    reader.offset = program
    rows = []
    result = []

    def emit(address, file, line):
        rows.append((address, files[file] if 0 < file < len(files) else "", line))

    address, file, line = 0, 1, 1
    while reader.offset < end:
        opcode = reader.take("<B")
        if opcode >= opcode_base:
            adjusted = opcode - opcode_base
            address += (adjusted // line_range) * min_length
            line += line_base + adjusted % line_range
            emit(address, file, line)
        elif opcode == 0:
            size = reader.uleb()
            next_offset = reader.offset + size
            sub = reader.take("<B") if size else None
            if sub == 1:  # end_sequence
                for i, (low, path, number) in enumerate(rows):
                    high = rows[i + 1][0] if i + 1 < len(rows) else address
                    if low < high and path:
                        result.append((low, high, path, number))
                rows = []
                address, file, line = 0, 1, 1
            elif sub == 2:
                address = reader.take("<I")
            elif sub == 3:
                add_file()
            reader.offset = next_offset
        elif opcode == 1:
            emit(address, file, line)
        elif opcode == 2:
            address += reader.uleb() * min_length
        elif opcode == 3:
            line += reader.sleb()
        elif opcode == 4:
            file = reader.uleb()
        elif opcode == 8:
            address += ((255 - opcode_base) // line_range) * min_length
        elif opcode == 9:
            address += reader.take("<H")
        else:
            for _ in range(operand_counts[opcode - 1]):
                reader.uleb()
    return result
