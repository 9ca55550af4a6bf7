"""Function, inlined callers, file and line of code addresses, from lldb-14 over the
symbol store's files alone: lldb never sees the dump, so nothing a dump names (a path,
a module name) reaches a command of lldb or a file that lldb opens. The image and its
debug file are copied under names of our own into a folder of our own first.

Batch lldb stops at the first command that fails, silently: only addresses inside an
image's code are looked up, and a last command ("version") marks a complete run. A
stored file that lldb cannot read stops it too: then each build is looked up alone, and
one that stops lldb by itself has no names.

Every run of a tool gets what is left of the analysis's deadline."""
import os
import re
import shutil
import signal
import subprocess
import tempfile

from deadline import AnalysisTimeout

LLDB = "lldb-14"
# The binutils that read each architecture's images.
TOOL_PREFIXES = {"x86": "i686-w64-mingw32-", "x86_64": "x86_64-w64-mingw32-"}


class LldbError(Exception):
    pass


class _Stopped(LldbError):
    def __init__(self):
        LldbError.__init__(self, "lldb stopped before it had looked up every frame")


def _empty_block():
    """What one address's lookup gives before lldb's lines fill it in."""
    return {"summary": [], "symbol": "", "debug": False, "function": None, "symbol_start": None, "inlined": []}


def _run_tool(arguments, deadline, **options):
    try:
        return subprocess.run(arguments, stdout=subprocess.PIPE, text=True, timeout=deadline.remaining(), **options)
    except subprocess.TimeoutExpired:
        raise AnalysisTimeout()


def _lookups(output):
    """Of each "image lookup", in command order: the Summary lines, the symbol's name,
    and the linkage names that name its frames (see _mangled_chain)."""
    blocks = []
    block = None
    in_summary = in_blocks = False
    for line in output.splitlines():
        if line.startswith("(lldb) image lookup"):
            block = _empty_block()
            blocks.append(block)
            in_summary = in_blocks = False
            continue
        if block is None:
            continue
        text = line.strip()
        key = re.match(r"^(\w+): ", text)
        if key:
            in_summary = key.group(1) == "Summary"
            in_blocks = key.group(1) == "Blocks"
            block["debug"] = block["debug"] or key.group(1) == "Function"
            if in_summary:
                block["summary"].append(text[len("Summary: "):])
            symbol = re.match(r'^Symbol: .*range = \[(0x[0-9a-f]+)-.*name="([^"]*)"', text)
            if symbol:
                # lldb names an x64 symbol demangled, and gives its linkage name beside.
                mangled = re.search(r'mangled="([^"]*)"', text)
                block["symbol_start"] = int(symbol.group(1), 16)
                block["symbol"] = mangled.group(1) if mangled else symbol.group(2)
            function = re.match(r'^Function: .*range = \[(0x[0-9a-f]+)-', text)
            if function:
                mangled = re.search(r', mangled = "([^"]*)"', text)
                block["function"] = (int(function.group(1), 16), mangled.group(1) if mangled else "")
        elif in_summary and "`" in text:
            block["summary"].append(text)
        if in_blocks and ', name = "' in text:
            # An inlined call's block (outermost first): its linkage name, if it has one.
            mangled = re.search(r", mangled = (\S+)$", text)
            block["inlined"].append(mangled.group(1) if mangled else "")
    return blocks


def _mangled_chain(block, chain, architecture):
    """The chain's names replaced by the linkage names of the functions, where there
    are, to be demangled as c++filt does (lldb builds names from the DWARF's types
    itself, and calls a member "const" that c++filt, Breakpad and the collectors name
    without). The function's own is the DWARF's or, when lldb gives none, that of the
    symbol that starts where the function does. An x64 C function (WinMain) is named by
    its symbol as well: lldb-14 names it as if it were C++ ("::WinMain(HINSTANCE, ...)")."""
    names = [function for function, _ in chain]
    if block["function"]:
        start, mangled = block["function"]
        if not mangled.startswith("_Z") and block["symbol_start"] == start:
            mangled = coff_name(block["symbol"], architecture)
            if architecture != "x86" and mangled:
                names[-1] = mangled
        if mangled.startswith("_Z"):
            names[-1] = mangled
    if len(block["inlined"]) == len(chain) - 1:
        for i, mangled in enumerate(reversed(block["inlined"])):
            if mangled.startswith("_Z"):
                names[i] = mangled
    return [(name, location) for name, (_, location) in zip(names, chain)]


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


def coff_name(symbol, architecture):
    """A COFF symbol's name without the underscore that i386 C names carry (x64 names
    carry none)."""
    return symbol[1:] if symbol.startswith("_") and architecture == "x86" else symbol


def demangle(names, deadline):
    """C++ names as a reader wants them. mingw's c++filt expects the i386 underscore in
    front of a mangled name; a stdcall suffix ("@16") is dropped first."""
    table = dict((name, name) for name in names)
    mangled = dict((name, re.sub(r"@\d+$", "", name)) for name in names if name.startswith("_Z"))
    tool = shutil.which("i686-w64-mingw32-c++filt")
    if tool and mangled:
        result = _run_tool([tool], deadline, input="".join("_%s\n" % m for m in mangled.values()))
        table.update(zip(mangled, result.stdout.splitlines()))
    return table


def _symbol_table(image_path, architecture, deadline):
    """(address, name) of the image's code symbols, by address."""
    nm = shutil.which(TOOL_PREFIXES[architecture] + "nm")
    if not nm:
        return []
    result = _run_tool([nm, "-n", "--defined-only", image_path], deadline, stderr=subprocess.DEVNULL)
    symbols = []
    for line in result.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "Tt" and not parts[2].startswith("."):
            symbols.append((int(parts[0], 16), parts[2]))
    return symbols


def _nearest(symbols, address, architecture):
    below = [name for value, name in symbols if value <= address]
    return coff_name(below[-1], architecture) if below else ""


def look_up(wanted, deadline):
    """wanted: [(image path, debug path, [file addresses], architecture)], one entry per
    build (the architecture as peimage names it).
    Returns ([{address: [(function, location)]}] per entry: the address's chain from
    the innermost inlined function outward, [] when nothing is known; the indices of
    the entries whose files lldb could not read)."""
    if not wanted:
        return [], set()
    try:
        return _look_up_together(wanted, deadline), set()
    except _Stopped:
        pass
    results, unreadable = [], set()
    for i, entry in enumerate(wanted):
        try:
            results += _look_up_together([entry], deadline)
        except _Stopped:
            results.append({})
            unreadable.add(i)
    if len(unreadable) == len(wanted):
        # Every build alone stopped it: lldb itself may be what fails.
        _lldb_output([LLDB, "--no-lldbinit", "--batch", "-o", "version"], deadline)
    return results, unreadable


def _lldb_output(arguments, deadline):
    """What batch lldb printed for its commands; _Stopped when it did not reach the last."""
    try:
        # In a session of its own, so that a timeout ends lldb and whatever it started.
        process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True, errors="replace",
                                   start_new_session=True)
    except OSError as error:
        raise LldbError("lldb cannot be started: %s" % error.strerror)
    try:
        output, _ = process.communicate(timeout=deadline.remaining())
    except BaseException as error:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        if isinstance(error, subprocess.TimeoutExpired):
            raise AnalysisTimeout()
        raise
    if "(lldb) version" not in output:
        raise _Stopped()
    return output


def _look_up_together(wanted, deadline):
    """One lldb run for all entries."""
    results = [dict() for _ in wanted]
    with tempfile.TemporaryDirectory(prefix="analyze-crash-") as folder:
        arguments = [LLDB, "--no-lldbinit", "--batch"]
        copies = []
        for i, (image, debug, addresses, _) in enumerate(wanted):
            # lldb pairs an image without a CodeView record with "<image>.debug".
            copy = os.path.join(folder, "m%d.exe" % i)
            shutil.copyfile(image, copy)
            shutil.copyfile(debug, copy + ".debug")
            copies.append(copy)
            arguments += ["-o", "target create " + copy, "-o", "target symbols add " + copy + ".debug"]
            for address in addresses:
                arguments += ["-o", "image lookup -v -a 0x%x" % address]
        arguments += ["-o", "version"]
        output = _lldb_output(arguments, deadline)
        blocks = _lookups(output)
        symbol_tables = [None] * len(wanted)
        index = 0
        for i, (_, _, addresses, architecture) in enumerate(wanted):
            for address in addresses:
                block = blocks[index] if index < len(blocks) else _empty_block()
                index += 1
                chain = [link for link in map(_parse_summary_line, block["summary"]) if link[0]]
                if not block["debug"]:
                    # Named from the symbol table alone (runtime code without debug information).
                    chain = [(coff_name(function, architecture), location) for function, location in chain]
                else:
                    chain = _mangled_chain(block, chain, architecture)
                # lldb-14 calls some functions of an anonymous namespace "(anonymous
                # namespace)::(anonymous)()"; the symbol has the real name.
                if chain and "(anonymous)" in chain[-1][0] and block["symbol"]:
                    chain[-1] = (coff_name(block["symbol"], architecture), chain[-1][1])
                if not chain:
                    # lldb-14 takes a label inside a routine for no function at all.
                    if symbol_tables[i] is None:
                        symbol_tables[i] = _symbol_table(copies[i], architecture, deadline)
                    name = _nearest(symbol_tables[i], address, architecture)
                    chain = [(name, "")] if name else []
                results[i][address] = chain
    names = demangle(sorted(set(function for result in results for chain in result.values()
                                for function, _ in chain)), deadline)
    return [dict((address, [(names[function], location) for function, location in chain])
                 for address, chain in result.items()) for result in results]
