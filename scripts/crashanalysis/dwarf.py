"""What a debug file's DWARF (versions 2 to 5) says about the code, read with pyelftools:
each function's address ranges and names, the calls inlined into it, and the line table.

    functions(sections)  [Function], one per address range of a function
    lines(sections)      [(low, high, file path, line)], every row of every sequence
sections maps a section's name (".debug_info") to its bytes. Addresses are as the
image's sections have them (the image base included)."""
import io
import posixpath
import sys
from collections import namedtuple

try:
    from elftools.dwarf.dwarfinfo import DebugSectionDescriptor, DWARFInfo, DwarfConfig
    from elftools.dwarf.ranges import BaseAddressEntry
    from elftools.common.exceptions import DWARFError
except ImportError:
    # Debian's python3-pyelftools lives where only Debian's own interpreter looks; a
    # python3 of another install first on the PATH (pyenv) does not.
    sys.path.append("/usr/lib/python3/dist-packages")
    from elftools.dwarf.dwarfinfo import DebugSectionDescriptor, DWARFInfo, DwarfConfig
    from elftools.dwarf.ranges import BaseAddressEntry
    from elftools.common.exceptions import DWARFError


class DwarfError(Exception):
    pass


# low, high: one range of the function; linkage and name: its linkage name (or "") and
# its DWARF name; inlines: [Inline] of the calls inlined into it, outermost first.
Function = namedtuple("Function", "low high linkage name inlines")
# depth: 0 for a call inlined into the function itself, 1 into such a call, ...;
# call_path and call_line: where it is called; spans: [(low, high)].
Inline = namedtuple("Inline", "depth call_path call_line linkage name spans")

# What a name is found through: the declaration a definition completes, or the
# abstract instance an out-of-line or inlined copy stands for.
REFERENCES = ("DW_AT_specification", "DW_AT_abstract_origin")
SECTIONS = ("info", "aranges", "abbrev", "str", "loc", "ranges", "line", "addr", "str_offsets",
            "line_str", "loclists", "rnglists")


def _dwarf_info(sections):
    def described(name):
        data = sections.get(".debug_" + name)
        if data is None:
            return None
        return DebugSectionDescriptor(io.BytesIO(data), ".debug_" + name, None, len(data), 0)

    described_sections = {"debug_%s_sec" % name: described(name) for name in SECTIONS}
    return DWARFInfo(config=DwarfConfig(little_endian=True, machine_arch="x86", default_address_size=4),
                     debug_frame_sec=None, eh_frame_sec=None, debug_pubtypes_sec=None,
                     debug_pubnames_sec=None, debug_sup_sec=None, gnu_debugaltlink_sec=None,
                     **described_sections)


def _read(sections, work):
    """work(DWARFInfo) with every fault of a damaged debug file as a DwarfError."""
    try:
        return work(_dwarf_info(sections))
    except DwarfError:
        raise
    except Exception as error:
        # pyelftools raises its own errors, construct's and Python's alike for a cut or
        # wrong section.
        raise DwarfError("damaged DWARF: %s" % (error or type(error).__name__))


def _text(value):
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)


def _name(die, attribute, depth=0):
    if depth > 8:
        return ""
    if attribute in die.attributes:
        return _text(die.attributes[attribute].value)
    for reference in REFERENCES:
        if reference in die.attributes:
            name = _name(die.get_DIE_from_attribute(reference), attribute, depth + 1)
            if name:
                return name
    return ""


def _linkage(die):
    return _name(die, "DW_AT_linkage_name") or _name(die, "DW_AT_MIPS_linkage_name")


def _spans(dwarf_info, die, unit_base):
    attributes = die.attributes
    if "DW_AT_low_pc" in attributes and "DW_AT_high_pc" in attributes:
        low = attributes["DW_AT_low_pc"].value
        high = attributes["DW_AT_high_pc"]
        spans = [(low, high.value if high.form == "DW_FORM_addr" else low + high.value)]
    elif "DW_AT_ranges" in attributes:
        ranges = dwarf_info.range_lists()
        if ranges is None:
            return []
        spans = []
        base = unit_base
        try:
            entries = ranges.get_range_list_at_offset(attributes["DW_AT_ranges"].value, cu=die.cu)
        except DWARFError as error:
            # mingw-w64's x64 runtime has DWARF 5 range lists whose base addresses are
            # indices into a .debug_addr its link leaves out: those ranges are unknown.
            if "debug_addr" in str(error):
                return []
            raise
        for entry in entries:
            if isinstance(entry, BaseAddressEntry):
                base = entry.base_address
            elif entry.is_absolute:
                spans.append((entry.begin_offset, entry.end_offset))
            else:
                spans.append((base + entry.begin_offset, base + entry.end_offset))
    else:
        return []
    return [(low, high) for low, high in spans if low and low < high]


def _file_paths(dwarf_info, unit):
    """The paths of the unit's line table, by the file numbers its entries use."""
    program = dwarf_info.line_program_for_CU(unit)
    if program is None:
        return program, {}
    top = unit.get_top_DIE()
    comp_dir = _text(top.attributes["DW_AT_comp_dir"].value) if "DW_AT_comp_dir" in top.attributes else ""
    version = program["version"]
    # DWARF 5 counts files and folders from 0, with the unit's own folder first; before
    # it, file 1 is the first and folder 0 is the unit's.
    folders = [posixpath.join(comp_dir, _text(folder)) for folder in program["include_directory"]]
    if version < 5:
        folders.insert(0, comp_dir)
    paths = {}
    for number, entry in enumerate(program["file_entry"], 0 if version >= 5 else 1):
        folder = folders[entry.dir_index] if entry.dir_index < len(folders) else comp_dir
        paths[number] = posixpath.normpath(posixpath.join(folder, _text(entry.name)))
    return program, paths


def functions(sections):
    def read(dwarf_info):
        result = []
        for unit in dwarf_info.iter_CUs():
            top = unit.get_top_DIE()
            base = top.attributes["DW_AT_low_pc"].value if "DW_AT_low_pc" in top.attributes else 0
            _, paths = _file_paths(dwarf_info, unit)
            _subprograms(dwarf_info, top, base, paths, result)
        return sorted(result)
    return _read(sections, read)


def _subprograms(dwarf_info, parent, base, paths, result):
    # Iterative: a hostile debug file can nest entries as deep as it likes.
    pending = [parent]
    while pending:
        for die in pending.pop().iter_children():
            if die.tag == "DW_TAG_subprogram":
                spans = _spans(dwarf_info, die, base)
                if spans:
                    inlines = _inlines(dwarf_info, die, base, paths)
                    linkage, name = _linkage(die), _name(die, "DW_AT_name")
                    result += [Function(low, high, linkage, name, inlines) for low, high in spans]
                    continue
            if die.has_children:
                pending.append(die)


def _inlines(dwarf_info, function, base, paths):
    """The calls inlined into the function, each right after the call it is inlined
    into (the order Breakpad's nest levels are read in)."""
    found = []
    pending = [(child, 0) for child in reversed(list(function.iter_children()))]
    while pending:
        die, depth = pending.pop()
        inner = depth
        if die.tag == "DW_TAG_inlined_subroutine":
            spans = _spans(dwarf_info, die, base)
            if not spans:
                continue
            call_file = die.attributes.get("DW_AT_call_file")
            call_line = die.attributes.get("DW_AT_call_line")
            found.append(Inline(depth, paths.get(call_file.value, "") if call_file else "",
                                call_line.value if call_line else 0, _linkage(die),
                                _name(die, "DW_AT_name"), spans))
            inner = depth + 1
        elif die.tag != "DW_TAG_lexical_block":
            continue
        if die.has_children:
            pending += [(child, inner) for child in reversed(list(die.iter_children()))]
    return found


def lines(sections):
    def read(dwarf_info):
        result = []
        for unit in dwarf_info.iter_CUs():
            program, paths = _file_paths(dwarf_info, unit)
            if program is None:
                continue
            rows = []
            for entry in program.get_entries():
                state = entry.state
                if state is None:
                    continue
                if state.end_sequence:
                    for i, (low, path, number) in enumerate(rows):
                        high = rows[i + 1][0] if i + 1 < len(rows) else state.address
                        if low < high and path:
                            result.append((low, high, path, number))
                    rows = []
                else:
                    rows.append((state.address, paths.get(state.file, ""), state.line))
        return sorted(result)
    return _read(sections, read)
