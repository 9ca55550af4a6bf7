"""The faulting thread's backtrace from lldb-14, in two runs over the same dump.

The first walks the stack with the stored images alone: their code, unwind tables and
symbol tables. With the DWARF loaded, lldb-14 loses the walk at code that has symbols but
no debug information (a hand-written assembler routine at the top of the stack ends it
there). The second run looks each frame's address up with the debug files added:
function, inlined callers, file and line. lldb's noise (Python warnings, DWARF
complaints) goes to stderr, which is dropped."""
import os
import re
import shutil
import subprocess
import tempfile
from collections import namedtuple

from minidump import module_at

Frame = namedtuple("Frame", "module offset function location inlined")

LLDB = "lldb-14"
FRAME_LIMIT = 100
FRAME_LINE = re.compile(r"^\s*\*?\s*frame #(\d+) (0x[0-9a-fA-F]+)(?: (.*))?$")
EMPTY_LOOKUP = {"summary": [], "symbol": ""}


class LldbError(Exception):
    pass


def _quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def _run_lldb(images, dump, commands):
    arguments = [LLDB, "--no-lldbinit", "--batch",
                 "-o", "settings set target.exec-search-paths " + _quoted(images),
                 "-o", "target create --core " + _quoted(dump)]
    for command in commands:
        arguments += ["-o", command]
    result = subprocess.run(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, errors="replace", timeout=300)
    if "was loaded." not in result.stdout:
        raise LldbError("lldb could not load the dump")
    return result.stdout


def _walk(images, dump):
    """(program counter, symbol name or "") of each frame, innermost first."""
    output = _run_lldb(images, dump, [
        'settings set frame-format "frame #${frame.index} ${frame.pc}{ ${function.name}}\\n"',
        "thread backtrace -c %d" % FRAME_LIMIT])
    frames = []
    for line in output.splitlines():
        match = FRAME_LINE.match(line)
        if match:
            frames.append((int(match.group(2), 16), match.group(3) or ""))
    return frames


def _lookups(output):
    """The Summary lines and the symbol name of each "image lookup", in command order."""
    blocks = []
    block = None
    in_summary = False
    for line in output.splitlines():
        if line.startswith("(lldb) image lookup"):
            block = {"summary": [], "symbol": ""}
            blocks.append(block)
            in_summary = False
            continue
        if block is None:
            continue
        text = line.strip()
        key = re.match(r"^(\w+): ", text)
        if key:
            in_summary = key.group(1) == "Summary"
            if in_summary:
                block["summary"].append(text[len("Summary: "):])
            symbol = re.match(r'^Symbol: .*name="([^"]*)"', text)
            if symbol:
                block["symbol"] = symbol.group(1)
        elif in_summary and "`" in text:
            block["summary"].append(text)
    return blocks


def _parse_summary_line(line):
    """(function, "file:line" or "") of "Module`outer + 4 [inlined] inner + 2 at f.cpp:9:3"."""
    if "`" not in line:
        return "", ""
    text = line.split("`", 1)[1].split(" [inlined] ")[-1]
    location = ""
    at = re.search(r" at (\S+)$", text)
    if at:
        text = text[:at.start()]
        # "file:line:column", "file:line", or "line:column" when lldb knows no file.
        parts = at.group(1).split(":")
        if len(parts) >= 3:
            location = "%s:%s" % (":".join(parts[:-2]), parts[-2])
        elif len(parts) == 2 and not parts[0].isdigit():
            location = at.group(1)
    return re.sub(r" \+ \d+$", "", text), location


def _coff_name(symbol):
    """A COFF symbol's name without the underscore that i386 C names carry."""
    return symbol[1:] if symbol.startswith("_") else symbol


def _demangle(names):
    """C++ names as a reader wants them. mingw's c++filt expects the i386 underscore in
    front of a mangled name; a stdcall suffix ("@16") is dropped first."""
    table = dict((name, name) for name in names)
    mangled = dict((name, re.sub(r"@\d+$", "", name)) for name in names if name.startswith("_Z"))
    tool = shutil.which("i686-w64-mingw32-c++filt")
    if tool and mangled:
        result = subprocess.run([tool], input="".join("_%s\n" % m for m in mangled.values()),
                                stdout=subprocess.PIPE, text=True)
        table.update(zip(mangled, result.stdout.splitlines()))
    return table


def _nearest_symbols(image, module, addresses):
    """Names from the image's symbol table for addresses that lldb could not name
    (lldb-14 takes a label inside a routine for no function at all)."""
    nm = shutil.which("i686-w64-mingw32-nm")
    if not nm:
        return {}
    result = subprocess.run([nm, "-n", "--defined-only", image], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    symbols = []
    image_base = None
    for line in result.stdout.splitlines():
        parts = line.split()
        if len(parts) != 3:
            continue
        if parts[1] in "Tt":
            symbols.append((int(parts[0], 16), parts[2]))
        if parts[2] == "___ImageBase":
            image_base = int(parts[0], 16)
    if image_base is None:
        return {}
    names = {}
    for address in addresses:
        below = [name for value, name in symbols if value <= image_base + (address - module.base)]
        if below:
            names[address] = _coff_name(below[-1])
    return names


def backtrace(dump, modules, entries):
    """The frames of the faulting thread, innermost first, inlined callers expanded.
    entries maps a module's name to its store folder (image and debug file)."""
    with tempfile.TemporaryDirectory(prefix="analyze-crash-") as images:
        # Copies in a folder of their own: the walk must not load the debug files, and a
        # debugger may look for a program's debug link beside it.
        for name, folder in entries.items():
            shutil.copy(os.path.join(folder, name), os.path.join(images, name))
        walked = _walk(images, dump)
        # A return address points after its call; the call's line is one byte before.
        addresses = [pc if i == 0 else pc - 1 for i, (pc, _) in enumerate(walked)]
        blocks = []
        if entries:
            blocks = _lookups(_run_lldb(images, dump,
                ["target symbols add " + _quoted(os.path.join(folder, name + ".debug"))
                 for name, folder in entries.items()] +
                ["image lookup -v -a 0x%x" % address for address in addresses]))

        # Per frame: its chain of (function, location, is a raw symbol), innermost first.
        raw = []
        unnamed = {}
        for i, (pc, walked_symbol) in enumerate(walked):
            module = module_at(modules, pc)
            ours = module is not None and module.name in entries
            block = blocks[i] if i < len(blocks) else EMPTY_LOOKUP
            chain = [link + (False,) for link in map(_parse_summary_line, block["summary"]) if link[0]]
            # lldb-14 calls some functions of an anonymous namespace "(anonymous
            # namespace)::(anonymous)()"; the symbol has the real name.
            if chain and "(anonymous)" in chain[-1][0] and block["symbol"]:
                chain[-1] = (block["symbol"], chain[-1][1], True)
            if not chain and ours and walked_symbol:
                chain = [(walked_symbol, "", True)]
            if not chain and ours:
                unnamed.setdefault(module.name, []).append(addresses[i])
            raw.append((addresses[i], pc, module, chain))

        nearest = {}
        for name, wanted in unnamed.items():
            module = next(m for m in modules if m.name == name)
            nearest.update(_nearest_symbols(os.path.join(images, name), module, wanted))

    names = set(_coff_name(f) if is_symbol else f for _, _, _, chain in raw for f, _, is_symbol in chain)
    demangled = _demangle(sorted(names))
    frames = []
    for address, pc, module, chain in raw:
        offset = pc - module.base if module else pc
        module_name = module.name if module else ""
        if not chain:
            frames.append(Frame(module_name, offset, nearest.get(address, ""), "", False))
        for depth, (function, location, is_symbol) in enumerate(chain):
            name = _coff_name(function) if is_symbol else function
            frames.append(Frame(module_name, offset, demangled[name], location, depth < len(chain) - 1))
    return frames
