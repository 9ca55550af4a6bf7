"""Breakpad symbol files of our images, the form collectors' minidump processors read:
made from the image (its CodeView record, COFF symbol table, and unwind data: .eh_frame
for x86, .pdata/.xdata for x64) and its debug file (the DWARF functions and line table).

    MODULE windows x86|x86_64 <identifier> <debug file>     from the CodeView record
    INFO CODE_ID <time stamp><image size> <file>     the image's key in the store
    FILE <n> <path>
    FUNC <rva> <size> 0 <name>, then <rva> <size> <line> <file n>
    PUBLIC <rva> 0 <name>                            each function symbol of the image
    STACK CFI INIT <rva> <size> <rules> / STACK CFI <rva> <rules>

Names are the demangled linkage names; a function without one (extern "C") is named by
its COFF symbol ("WinMain@16"), as the analysis names it.

Command line (the build calls "add" after symbolstore.py has stored the program):
    breakpadsymbols.py add PROGRAM STORE              the stored program's symbol file,
        filed where Breakpad looks it up: STORE/<debug file>/<identifier>/<stem>.sym
    breakpadsymbols.py path PROGRAM STORE             print where that is
"""
import bisect
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import cfi
import dwarf
import peimage
import x64unwind

REGISTERS = ["$" + name for name in cfi.REGISTERS]
RETURN_ADDRESS = 8
COFF_FUNCTION = 0x20
COFF_NAMED_STORAGE = (2, 3)  # external and static symbols; the others are no code's names


class SymbolError(Exception):
    pass


def coff_functions(data, image):
    """{address: [symbol names]} of the image's COFF symbol table: functions, and the
    labels in code that an assembler routine names its parts by (the analysis names an
    address without debug information by the label before it, as nm lists them), the
    leading underscore that x86 compilers add taken off. A function comes before a label at its
    address."""
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    table, count = struct.unpack_from("<II", data, pe + 12)
    strings = table + 18 * count
    if not table or strings > len(data):
        return {}
    sections = image.sections
    found = {}
    index = 0
    while index < count:
        raw, value, section, kind, storage, aux = struct.unpack_from("<8sIhHBB", data, table + 18 * index)
        index += 1 + aux
        if not 0 < section <= len(sections):
            continue
        label = kind != COFF_FUNCTION
        if label and not (sections[section - 1].executable and storage in COFF_NAMED_STORAGE):
            continue
        if raw[:4] == b"\0\0\0\0":
            (at,) = struct.unpack_from("<I", raw, 4)
            raw = data[strings + at:data.find(b"\0", strings + at)]
        name = raw.rstrip(b"\0").decode("latin-1")
        if label and name.startswith("."):
            continue  # a section's own symbol
        bare = name[1:] if name.startswith("_") and image.architecture == "x86" else name
        found.setdefault(sections[section - 1].address + value, []).append((label, index, bare))
    return {address: [name for _, _, name in sorted(names)] for address, names in found.items()}


def demangled(names):
    """{name: as shown} for the names: C++ names as c++filt gives them, without the
    "@<bytes>" that stdcall adds to the symbol (the analysis shows them so); plain names
    ("WinMain@16") stay as they are."""
    mangled = sorted({name for name in names if name.startswith("_Z")})
    if not mangled:
        return {}
    tool = shutil.which("c++filt") or shutil.which("i686-w64-mingw32-c++filt")
    if tool is None:
        raise SymbolError("no c++filt to demangle the names with")
    bare = [re.sub(r"@\d+$", "", name) for name in mangled]
    result = subprocess.run([tool], input="\n".join(bare) + "\n", stdout=subprocess.PIPE, text=True,
                            check=True)
    return dict(zip(mangled, result.stdout.split("\n")))


def _postfix(expression, initial=None):
    """A DWARF expression of an unwind rule as a Breakpad postfix expression, None for
    an operation it has no counterpart for."""
    stack = [] if initial is None else [initial]
    reader = cfi._Reader(expression)
    try:
        while not reader.done():
            op = reader.take("<B")
            if 0x70 <= op <= 0x77:  # DW_OP_breg0..7
                stack.append(_plus(REGISTERS[op - 0x70], reader.sleb()))
            elif 0x30 <= op <= 0x4F:
                stack.append(str(op - 0x30))
            elif op in (0x08, 0x0A, 0x0C, 0x10):  # unsigned constants
                stack.append(str(reader.uleb() if op == 0x10 else reader.take({8: "<B", 10: "<H", 12: "<I"}[op])))
            elif op == 0x06:
                stack.append(stack.pop() + " ^")
            elif op in (0x22, 0x1C):
                b, a = stack.pop(), stack.pop()
                stack.append("%s %s %s" % (a, b, "+" if op == 0x22 else "-"))
            elif op == 0x23:
                stack.append(_plus(stack.pop(), reader.uleb()))
            elif op == 0x1A and stack[-1].isdigit() and _alignment(int(stack[-1])):
                mask = stack.pop()
                stack.append("%s %d @" % (stack.pop(), _alignment(int(mask))))
            else:
                return None
    except (cfi.CfiError, IndexError):
        return None
    return stack[-1] if stack else None


def _alignment(mask):
    """The alignment that and-ing with the mask gives (0xfffffff0: 16), 0 for none."""
    size = (-mask) & 0xFFFFFFFF
    return size if mask & 0x80000000 and size & (size - 1) == 0 else 0


def _plus(value, offset):
    if offset == 0:
        return value
    return "%s %d %s" % (value, abs(offset), "+" if offset > 0 else "-")


def _cfa_rule(rule):
    if rule and rule[0] == "reg" and rule[1] < len(REGISTERS):
        return _plus(REGISTERS[rule[1]], rule[2])
    if rule and rule[0] == "expr":
        return _postfix(rule[1])
    return None


def _register_rule(rule):
    kind = rule[0]
    if kind == "offset":
        return _plus(".cfa", rule[1]) + " ^"
    if kind == "val_offset":
        return _plus(".cfa", rule[1])
    if kind == "reg":
        return REGISTERS[rule[1]] if rule[1] < len(REGISTERS) else None
    if kind == "expr":
        address = _postfix(rule[1], ".cfa")
        return address and address + " ^"
    if kind == "val_expr":
        return _postfix(rule[1], ".cfa")
    return ".undef" if kind == "undefined" else None


def _rules(cfa, registers):
    """{register name: postfix} of one row; None when the CFA or the return address
    can't be said in Breakpad's terms (the walker then uses another way)."""
    rules = {".cfa": _cfa_rule(cfa)}
    for register, rule in registers.items():
        name = ".ra" if register == RETURN_ADDRESS else REGISTERS[register] if register < len(REGISTERS) else None
        text = _register_rule(rule) if name else None
        if text:
            rules[name] = text
    return rules if rules[".cfa"] and ".ra" in rules else None


def _said(rules, registers=REGISTERS):
    order = [".cfa", ".ra"] + registers
    return " ".join("%s: %s" % (name, rules[name]) for name in order if name in rules)


def stack_cfi(image):
    if image.architecture == "x86_64":
        return _x64_stack_cfi(image)
    frames = cfi.FrameInfo(image)
    lines = []
    for description in frames.descriptions:
        low, high = description[0], description[1]
        rows = [(address, _rules(cfa, registers)) for address, cfa, registers in frames.rows(description)
                if low <= address < high]
        # A function with a row Breakpad can't be told of gets none: a walker that knows
        # no rules for an address tries other ways, one with wrong rules goes astray.
        if not rows or any(rules is None for _, rules in rows):
            continue
        lines += _cfi_records(image, low, high, rows, _said)
    return lines


def _cfi_records(image, low, high, rows, said):
    """The STACK CFI INIT record of one function and a STACK CFI record for each row
    after it that changes a rule."""
    lines = []
    previous = None
    for address, rules in rows:
        rva = address - image.image_base
        if previous is None:
            lines.append("STACK CFI INIT %x %x %s" % (rva, high - low, said(rules)))
        else:
            # A rule gone since the last row means the register holds its caller's
            # value again (it was restored).
            changed = {name: text for name, text in rules.items() if previous.get(name) != text}
            changed.update({name: name for name in previous if name not in rules and name.startswith("$")})
            if changed:
                lines.append("STACK CFI %x %s" % (rva, said(changed)))
        previous = rules
    return lines


X64_REGISTERS = ["$" + name for name in x64unwind.REGISTERS]


def _x64_rules(rules):
    """{register name: postfix} of one row of x64 unwind rules."""
    register, offset = rules.cfa
    said = {".cfa": _plus(X64_REGISTERS[register], offset), ".ra": _plus(".cfa", -rules.return_at) + " ^"}
    if rules.stack_at is not None:
        said["$rsp"] = _plus(".cfa", -rules.stack_at) + " ^"
    for number, below in rules.saved.items():
        said[X64_REGISTERS[number]] = _plus(".cfa", -below) + " ^"
    return said


def _x64_stack_cfi(image):
    table = x64unwind.UnwindTable(image)
    lines = []
    for entry in table.entries:
        try:
            rows = table.rows(entry)
        except x64unwind.UnwindError:
            continue  # as for x86: no rules rather than wrong ones
        lines += _cfi_records(image, entry[0], entry[1], [(address, _x64_rules(rules)) for address, rules in rows],
                              lambda rules: _said(rules, X64_REGISTERS))
    return lines


def _debug_sections(path):
    sections = [section for section in peimage.load(path).sections if section.name.startswith(".debug_")]
    # A debug section holds all its bytes in the file; one that ends past it is a cut file.
    if any(len(section.data) < section.size for section in sections):
        raise SymbolError("%s is cut short" % path)
    if not any(section.name == ".debug_info" for section in sections):
        raise SymbolError("%s holds no DWARF" % path)
    # The DWARF reader reads streams, which a view of the image can't give.
    return {section.name: bytes(section.data) for section in sections}


def symbol_file(image_path, debug_path):
    """The text of the image's symbol file."""
    with open(image_path, "rb") as stream:
        data = stream.read(peimage.MAX_IMAGE_SIZE)
    image = peimage.PeImage(data)
    if not image.identifier or not image.debug_file:
        raise SymbolError("%s: its CodeView record names no debug file (link it with -Wl,--pdb=NAME.pdb)"
                          % image_path)
    base = image.image_base
    sections = _debug_sections(debug_path)
    symbols = coff_functions(data, image)
    functions = dwarf.functions(sections)
    names = demangled([name for found in symbols.values() for name in found] +
                      [f.linkage for f in functions] +
                      [inline.linkage for f in functions for inline in f.inlines])
    out = ["MODULE windows %s %s %s" % (image.architecture, image.identifier, debug_file_name(image)),
           "INFO CODE_ID %s %s" % (image.key, os.path.basename(image_path))]

    rows = dwarf.lines(sections)
    paths = sorted({path for _, _, path, _ in rows} |
                   {inline.call_path for function in functions for inline in function.inlines} - {""})
    numbers = {path: i for i, path in enumerate(paths)}
    out += ["FILE %d %s" % (i, _one_line(path)) for i, path in enumerate(paths)]
    origins = {}
    body = []

    starts = [row[0] for row in rows]
    covered = []
    for low, high, linkage, name, inlines in functions:
        if covered and low < covered[-1][1]:
            continue  # a second description of code already named
        if not linkage:
            linkage = (symbols.get(low) or [name])[0]
        body.append("FUNC %x %x 0 %s" % (low - base, high - low, _one_line(_shown(names, linkage, name))))
        covered.append((low, high))
        body += _inline_records(inlines, (low, high), names, origins, numbers, base)
        at = max(bisect.bisect_right(starts, low) - 1, 0)
        while at < len(rows) and rows[at][0] < high:
            row_low, row_high, path, line = rows[at]
            row_low, row_high = max(row_low, low), min(row_high, high)
            if row_low < row_high:
                body.append("%x %x %d %d" % (row_low - base, row_high - row_low, line, numbers[path]))
            at += 1
    out += ["INLINE_ORIGIN %d %s" % (number, _one_line(name))
            for name, number in sorted(origins.items(), key=lambda item: item[1])]
    out += body

    for address in sorted(symbols):
        if image.section_at(address) is not None:
            name = symbols[address][0]
            out.append("PUBLIC %x 0 %s" % (address - base, _one_line(names.get(name, name))))
    out += stack_cfi(image)
    return image, "\n".join(out) + "\n"


def _shown(names, linkage, name):
    """A function's name as the analysis shows it: its linkage name demangled, or the
    DWARF's own name when there is none or c++filt could not demangle it."""
    shown = names.get(linkage, linkage)
    return name if name and (not shown or shown.startswith("_Z")) else shown or name


def _clip(spans, within):
    return [(max(low, outer_low), min(high, outer_high)) for low, high in spans
            for outer_low, outer_high in within if max(low, outer_low) < min(high, outer_high)]


def _inline_records(inlines, function_span, names, origins, numbers, base):
    """INLINE records of one FUNC record: each call's ranges inside those of the call
    it is inlined into (Breakpad's rule); a call left without any, or without the file
    it is called from, is dropped with the calls inlined into it."""
    records = []
    within = [[function_span]]  # the ranges each open nest level may use
    for inline in inlines:
        if inline.depth >= len(within):
            continue  # its parent was dropped
        del within[inline.depth + 1:]
        spans = _clip(inline.spans, within[inline.depth])
        if not spans or inline.call_path not in numbers:
            within.append([])
            continue
        within.append(spans)
        origin = origins.setdefault(_shown(names, inline.linkage, inline.name), len(origins))
        records.append("INLINE %d %d %d %d %s" % (
            inline.depth, inline.call_line, numbers[inline.call_path], origin,
            " ".join("%x %x" % (low - base, high - low) for low, high in spans)))
    return records


def _one_line(text):
    """A name or path as one record's field: a control character would end the record."""
    return "".join("?" if ord(c) < 32 or ord(c) == 127 else c for c in text)


def debug_file_name(image):
    """The debug file's name without a folder, as Breakpad's lookup uses it."""
    return _one_line(image.debug_file.replace("\\", "/").rsplit("/", 1)[-1])


def symbol_path(store, image):
    """Where Breakpad's symbol lookup finds the image's symbol file in the store."""
    debug_file = debug_file_name(image)
    if debug_file in ("", ".", ".."):
        raise SymbolError("the debug file's name %r is no file name" % image.debug_file)
    stem = debug_file[:-4] if debug_file.lower().endswith(".pdb") else debug_file
    return os.path.join(store, debug_file, image.identifier, stem + ".sym")


def stored_debug_file(store, image_path):
    """The debug file that symbolstore.py filed beside the image's copy in the store."""
    name = os.path.basename(image_path)
    return os.path.join(store, name, peimage.load(image_path).key, name + ".debug")


def add(image_path, store):
    image, text = symbol_file(image_path, stored_debug_file(store, image_path))
    path = symbol_path(store, image)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tempfile.NamedTemporaryFile("w", dir=os.path.dirname(path), delete=False) as stream:
        stream.write(text)
    os.chmod(stream.name, 0o644)
    os.replace(stream.name, path)
    return path


def main(argv):
    if len(argv) == 4 and argv[1] in ("add", "path"):
        try:
            if argv[1] == "add":
                add(argv[2], argv[3])
            else:
                image = peimage.load(argv[2])
                if not image.debug_file or not image.identifier:
                    raise SymbolError("%s: its CodeView record names no debug file" % argv[2])
                print(symbol_path(argv[3], image))
        except (SymbolError, peimage.ImageError, dwarf.DwarfError, OSError) as error:
            sys.stderr.write("breakpadsymbols: %s\n" % error)
            # As symbolstore.py does: a program left behind would count as built, and
            # the next build would never give it its symbol file.
            if argv[1] == "add" and os.path.exists(argv[2]):
                os.remove(argv[2])
            return 1
        return 0
    sys.stderr.write("usage: breakpadsymbols.py add PROGRAM STORE | path PROGRAM STORE\n")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
