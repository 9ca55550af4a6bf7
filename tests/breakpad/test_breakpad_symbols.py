"""Breakpad's processor on our dumps with the build's symbol store: minidump_stackwalk
names every frame of ours with its function, source file and line, walks on to WinMain
(or the thread's start), and gives the very frames that scripts/analyze-crash.sh gives
for the same dump, inlined calls as frames of their own: the five buttons of
TolvaneTest, the crash hosts' faults on the main thread and a fault on a thread of its
own. And the symbol files themselves: where the lookup finds them, the record the image
names, line records, inline records, public symbols and unwind rules, and a damaged
debug file refused."""
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "analyze"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "crashanalysis"))
from analysis_output import crashruns  # noqa: E402
import cfi  # noqa: E402
import codeview_fixture  # noqa: E402
from stackwalk_output import stackwalk  # noqa: E402
import peimage  # noqa: E402

STORE = os.path.join(crashruns.BUILD_DIR, "symbols")
TOOLS = os.path.join(crashruns.SOURCE_DIR, "scripts", "crashanalysis")
BUTTONS = ["alt+w", "alt+r", "alt+c", "alt+i", "alt+z"]
STORED = ["TolvaneTest.exe", "Tolvane.exe", "CrashHost.exe", "PlainCrashHost.exe"]
# The programs whose WinMain is the crash library's (the framework's guarded entry).
WINMAIN_OF_THE_LIBRARY = ["TolvaneTest.exe", "CrashHost.exe"]


def analysis_frames(output):
    """[(module, function, file name, line)] of the faulting thread as the analysis
    prints it, an inlined call a frame of its own as Breakpad gives it. A frame the
    analysis names without a line (the runtime's DWARF 5 code, which lldb-14 reads no
    lines of) is compared by its name alone: None stands for any file and line."""
    body = output.split("Backtrace of the faulting thread:", 1)[1].split("\nBacktrace of ", 1)[0]
    frames = []
    for line in body.splitlines():
        columns = re.split(r"\s{2,}", line.strip())
        if not columns[0].startswith("#"):
            continue
        columns += [""] * (4 - len(columns))
        function = columns[2][:-len(" [inlined]")] if columns[2].endswith(" [inlined]") else columns[2]
        if ":" in columns[3]:
            file_name, _, number = columns[3].rpartition(":")
        elif function:
            file_name = number = None
        else:
            file_name = number = ""
        frames.append(Frame(columns[1], function, file_name, number))
    return frames


class Frame(tuple):
    """(module, function, file, line); a file and line of None equal any."""
    def __new__(cls, *columns):
        return tuple.__new__(cls, columns)

    def __eq__(self, other):
        if not isinstance(other, tuple) or len(other) != 4:
            return NotImplemented
        if self[2] is None or other[2] is None:
            return self[:2] == other[:2]
        return tuple(self) == tuple(other)

    def __ne__(self, other):
        return not self == other

    __hash__ = tuple.__hash__


def ours(frames, program):
    return [frame for frame in frames if frame[0] == program]


def parse_rules(said):
    """{register: postfix} of a STACK CFI record's rules ("$ebp: .cfa 8 - ^ .ra: ...")."""
    rules = {}
    name = None
    for word in said.split(" "):
        if word.endswith(":"):
            name = word[:-1]
            rules[name] = ""
        else:
            rules[name] = (rules[name] + " " + word).strip()
    return rules


def postfix(expression, values, read_word):
    """The value of a Breakpad postfix expression (+ - ^ @), as its processor computes it."""
    stack = []
    for token in expression.split(" "):
        if token in ("+", "-", "@"):
            b, a = stack.pop(), stack.pop()
            stack.append({"+": a + b, "-": a - b, "@": a & -b}[token] & 0xFFFFFFFF)
        elif token == "^":
            stack.append(read_word(stack.pop()))
        elif token in values:
            stack.append(values[token])
        else:
            stack.append(int(token))
    assert len(stack) == 1, expression
    return stack[0]


def callers_registers(frames, address, registers, read_word):
    """(CFA, {".ra", "$ebx", "$ebp", "$esi", "$edi"}) by the image's own unwind rules at
    the address, read with the analysis's reader of them."""
    cfa_rule, rules = frames.rules_at(address)
    by_number = {i: registers[name] for i, name in enumerate(cfi.REGISTERS)}
    if cfa_rule[0] == "reg":
        cfa = (by_number[cfa_rule[1]] + cfa_rule[2]) & 0xFFFFFFFF
    else:
        cfa = cfi.evaluate(cfa_rule[1], registers, read_word)
    result = {}
    for number, name in ((8, ".ra"), (3, "$ebx"), (5, "$ebp"), (6, "$esi"), (7, "$edi")):
        rule = rules.get(number)
        if rule is None:
            result[name] = by_number[number]
        elif rule[0] == "offset":
            result[name] = read_word((cfa + rule[1]) & 0xFFFFFFFF)
        elif rule[0] == "val_offset":
            result[name] = (cfa + rule[1]) & 0xFFFFFFFF
        elif rule[0] == "reg":
            result[name] = by_number[rule[1]]
        elif rule[0] == "expr":
            result[name] = read_word(cfi.evaluate(rule[1], registers, read_word, cfa))
        else:
            raise AssertionError("rule %r at %x" % (rule, address))
    return cfa, result


class BreakpadStackwalk(unittest.TestCase):
    def setUp(self):
        self.folder = crashruns.fresh_folder("breakpad")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def walk_both(self, crash, program):
        dump = os.path.join(crash, "Crash.dmp")
        # Fixture step while the dump's writer leaves the records out (Wine's dbghelp).
        codeview_fixture.fill_codeview_records(dump, [program])
        status, output, errors = crashruns.analyze(crash)
        self.assertEqual((0, ""), (status, errors))
        return stackwalk(dump, STORE), analysis_frames(output)

    def check_named_and_same(self, breakpad, analysis, program, outermost):
        """Breakpad names each frame of ours up to the outermost function, with file and
        line, as the analysis does. Where the walk passes through system DLLs (which
        have no symbols here), both sides must agree from the fault to the first such
        frame and from the outermost frames inward: from a frame found there through
        the frame-pointer chain Breakpad's processor steps with the stack pointer a
        stdcall callee had, before it popped its arguments, and the frames right after
        it differ (docs/analysis.md, Breakpad symbol files)."""
        name = os.path.basename(program)
        mine = ours(breakpad, name)
        self.assertIn(outermost, [frame[1] for frame in mine], breakpad)
        inner = next(i for i, frame in enumerate(breakpad) if frame[0] != name)
        self.assertTrue(inner > 0, breakpad)
        self.assertEqual(analysis[:inner], breakpad[:inner])
        for frame in breakpad[:inner]:
            self.assertRegex(frame[2], r"^\w+\.(cpp|h)$", frame)
            self.assertRegex(frame[3], r"^\d+$", frame)
        theirs = ours(analysis, name)
        common = 0
        while common < min(len(mine), len(theirs)) and mine[-1 - common] == theirs[-1 - common]:
            common += 1
        # The outer part: every frame of ours from the message loop (or the thread's
        # start) out to WinMain and the runtime's start below it.
        outer = theirs[len(theirs) - common:]
        self.assertIn(outermost, [frame[1] for frame in outer], (mine, theirs))
        return outer

    def test_each_button_crash_walks_to_winmain_as_the_analysis_does(self):
        for keys in BUTTONS:
            with self.subTest(button=keys):
                program = crashruns.copy_program(crashruns.built("TolvaneTest.exe"),
                                                 "%s/%s/program" % (self.folder, keys))
                status, crash = crashruns.crash_tolvanetest(program, "%s/%s/tmp" % (self.folder, keys), keys)
                self.assertEqual(255, status)
                breakpad, analysis = self.walk_both(crash, program)
                if keys == "alt+i":
                    # A call to address 0: Breakpad steps from there by the frame
                    # pointer, past the caller, so the inner part starts one frame
                    # further out on its side; the outer part must still agree.
                    self.assertEqual(("", ""), breakpad[0][:2])
                    self.assertEqual(analysis[2:9], breakpad[1:8])
                    breakpad, analysis = breakpad[1:], analysis[2:]
                outer = self.check_named_and_same(breakpad, analysis, program, "WinMain@16")
                self.assertEqual("AfxPumpMessage(tagMSG*, HWND__*)", outer[0][1])
                for frame in outer[:[f[1] for f in outer].index("WinMain@16") + 1]:
                    self.assertRegex(frame[2], r"^\w+\.(cpp|h)$", frame)
                    self.assertRegex(frame[3], r"^\d+$", frame)
                first = "CTolvaneTestDlg::CallCauseCrash(int)" if keys == "alt+i" else "CauseCrash(int)"
                self.assertEqual(first, breakpad[0][1])

    def test_a_fault_on_a_thread_of_its_own_walks_to_the_threads_start(self):
        program = crashruns.copy_program(crashruns.built("CrashHost.exe"), os.path.join(self.folder, "program"))
        temp = os.path.join(self.folder, "tmp")
        self.assertEqual(255, crashruns.wait(crashruns.start(program, "threadcode", temp)))
        breakpad, analysis = self.walk_both(crashruns.crash_folder(temp), program)
        outermost = "WriteThroughNullFromCodeInThread(void*)"
        self.check_named_and_same(breakpad, analysis, program, outermost)
        # No system DLL between: the whole walk of ours is the analysis's.
        self.assertEqual(ours(analysis, "CrashHost.exe"), ours(breakpad, "CrashHost.exe"))
        self.assertEqual(["WriteThroughNullFromCode()", outermost],
                         [frame[1] for frame in ours(breakpad, "CrashHost.exe")])

    def test_crash_hosts_faulting_on_the_main_thread_walk_to_winmain_as_the_analysis_does(self):
        """No system DLL between the fault and WinMain: every frame of ours is the
        analysis's, inlined calls and an assembler routine's label (the fault's frame,
        named by its public symbol) included."""
        cases = [
            ("CrashHost.exe", "write markers", "WriteThroughPointerFault"),
            ("PlainCrashHost.exe", "", "RunTool"),
        ]
        for name, fault, first in cases:
            with self.subTest(program=name, fault=fault):
                folder = os.path.join(self.folder, name)
                program = crashruns.copy_program(crashruns.built(name), os.path.join(folder, "program"))
                temp = os.path.join(folder, "tmp")
                self.assertEqual(255, crashruns.wait(crashruns.start(program, fault, temp)))
                breakpad, analysis = self.walk_both(crashruns.crash_folder(temp), program)
                self.assertEqual(ours(analysis, name), ours(breakpad, name))
                functions = [frame[1] for frame in ours(breakpad, name)]
                self.assertEqual(first, functions[0])
                self.assertIn("WinMain@16", functions)
                self.assertGreater(len([f for f in analysis if f[0] == name and f[2]]), 5)


class SymbolFiles(unittest.TestCase):
    def symbol_file(self, program):
        image = peimage.load(crashruns.built(program))
        stem = program.rsplit(".", 1)[0]
        self.assertEqual(stem + ".pdb", image.debug_file)
        path = os.path.join(STORE, stem + ".pdb", image.identifier, stem + ".sym")
        self.assertTrue(os.path.isfile(path), path)
        with open(path) as stream:
            return image, stream.read().splitlines()

    def test_each_stored_program_has_its_symbol_file_where_the_lookup_finds_it(self):
        for program in STORED:
            with self.subTest(program=program):
                image, lines = self.symbol_file(program)
                self.assertEqual("MODULE windows x86 %s %s.pdb" % (image.identifier, program[:-4]), lines[0])
                self.assertEqual("INFO CODE_ID %s %s" % (image.key, program), lines[1])
                kinds = {line.split(" ")[0] for line in lines[2:]}
                self.assertLessEqual({"FILE", "FUNC", "PUBLIC", "STACK"}, kinds)

    def test_functions_have_line_records_inside_them_and_unwind_rules(self):
        image, lines = self.symbol_file("TolvaneTest.exe")
        files = {}
        cfi_starts = set()
        function = None
        covered = {}
        for line in lines:
            words = line.split(" ")
            if words[0] == "FILE":
                files[int(words[1])] = words[2]
            elif words[0] == "FUNC":
                function = (int(words[1], 16), int(words[2], 16), " ".join(words[4:]))
                covered[function] = 0
            elif re.match(r"^[0-9a-f]+ [0-9a-f]+ \d+ \d+$", line):
                address, size, _, number = (int(words[0], 16), int(words[1], 16), int(words[2]), int(words[3]))
                self.assertTrue(function[0] <= address and address + size <= function[0] + function[1], line)
                self.assertIn(number, files)
                covered[function] += size
            elif line.startswith("STACK CFI INIT "):
                cfi_starts.add(int(words[3], 16))
                self.assertRegex(line, r" \.cfa: .* \.ra: \.cfa 4 - \^")
        by_name = {name: (start, size, count) for (start, size, name), count in covered.items()}
        for name in ("CauseCrash(int)", "CTolvaneTestDlg::OnCrashButton(unsigned int)", "WinMain@16"):
            start, size, count = by_name[name]
            self.assertEqual(size, count, name)
            self.assertIn(start, cfi_starts, name)
        self.assertTrue(any(path.endswith("/app/CauseCrash.cpp") for path in files.values()))

    def test_inlined_calls_have_records_inside_their_callers(self):
        """Every INLINE record lies inside its FUNC record and the call it is inlined
        into, names a defined origin and file, and nests one level at a time; WinMain's
        inlined AfxWinMain is called at ExceptionAttacher.cpp, inside it the guard."""
        for program in STORED:
            with self.subTest(program=program):
                _, lines = self.symbol_file(program)
                files, origins, inlines = {}, {}, []
                function = None
                within = []
                for line in lines:
                    words = line.split(" ")
                    if words[0] == "FILE":
                        files[int(words[1])] = words[2]
                    elif words[0] == "INLINE_ORIGIN":
                        origins[int(words[1])] = " ".join(words[2:])
                    elif words[0] == "FUNC":
                        function = " ".join(words[4:])
                        start, size = int(words[1], 16), int(words[2], 16)
                        within = [[(start, start + size)]]
                    elif words[0] == "INLINE":
                        depth, line_number, file_number, origin = map(int, words[1:5])
                        numbers = [int(word, 16) for word in words[5:]]
                        spans = [(low, low + size) for low, size in zip(numbers[::2], numbers[1::2])]
                        self.assertTrue(spans and len(numbers) % 2 == 0, line)
                        self.assertLessEqual(depth, len(within) - 1, line)
                        del within[depth + 1:]
                        for low, high in spans:
                            self.assertTrue(any(a <= low < high <= b for a, b in within[depth]), line)
                        within.append(spans)
                        self.assertIn(file_number, files, line)
                        self.assertGreater(line_number, 0, line)
                        inlines.append((function, depth, files[file_number], line_number, origin))
                self.assertTrue(inlines)
                for *_, origin in inlines:
                    self.assertIn(origin, origins)
                if program not in WINMAIN_OF_THE_LIBRARY:
                    continue
                at_winmain = [(depth, os.path.basename(path), origins[origin])
                              for function, depth, path, _, origin in inlines if function == "WinMain@16"]
                self.assertEqual((0, "ExceptionAttacher.cpp", "AfxWinMain(HINSTANCE__*, HINSTANCE__*, char*, int)"),
                                 at_winmain[0])
                self.assertEqual((1, "ExceptionAttacher.cpp"), at_winmain[1][:2])
                self.assertTrue(at_winmain[1][2].startswith("SehTryFinally<"), at_winmain[1])

    def test_the_runtimes_dwarf_5_code_has_functions_with_lines(self):
        _, lines = self.symbol_file("TolvaneTest.exe")
        files = {}
        lined = set()
        function = None
        for line in lines:
            words = line.split(" ")
            if words[0] == "FILE":
                files[int(words[1])] = os.path.basename(words[2])
            elif words[0] == "FUNC":
                function = " ".join(words[4:])
            elif re.match(r"^[0-9a-f]+ [0-9a-f]+ \d+ \d+$", line):
                lined.add((function, files[int(words[3])]))
        self.assertIn(("__tmainCRTStartup", "crtexe.c"), lined)
        self.assertIn(("main", "crt0_c.c"), lined)

    def test_unwind_rules_give_the_callers_registers_that_the_images_tables_give(self):
        """At every row of every function's rules, the caller's registers by the symbol
        file's postfix rules are those by the image's .eh_frame, for one made-up set of
        registers and memory: the re-aligned frames' expressions and the registers an
        epilogue restores included."""
        image, lines = self.symbol_file("TolvaneTest.exe")
        stored = os.path.join(STORE, "TolvaneTest.exe", image.key, "TolvaneTest.exe")
        frames = cfi.FrameInfo(peimage.load(stored))
        registers = {name: 0x10000 * (i + 1) + 0x40 for i, name in enumerate(cfi.REGISTERS)}
        by_name = {"$" + name: value for name, value in registers.items()}

        def read_word(address):
            return (address * 7 + 3) & 0xFFFFFFFF

        rows = 0
        expressions = 0
        rules = {}
        for line in lines:
            if not line.startswith("STACK CFI"):
                continue
            words = line.split(" ")
            if words[2] == "INIT":
                rva, rules = int(words[3], 16), {}
                said = " ".join(words[5:])
            else:
                rva, said = int(words[2], 16), " ".join(words[3:])
            rules.update(parse_rules(said))
            expressions += "^" in rules[".cfa"]
            cfa = postfix(rules[".cfa"], by_name, read_word)
            expected = callers_registers(frames, image.image_base + rva, registers, read_word)
            self.assertEqual(expected[0], cfa, line)
            got = {".ra": postfix(rules[".ra"], dict(by_name, **{".cfa": cfa}), read_word)}
            for name in ("$ebx", "$ebp", "$esi", "$edi"):
                got[name] = postfix(rules[name], dict(by_name, **{".cfa": cfa}), read_word) \
                    if name in rules else by_name[name]
            self.assertEqual(expected[1], got, line)
            rows += 1
        self.assertGreater(rows, 1000)
        self.assertGreater(expressions, 0)

    def test_a_damaged_debug_file_gives_one_line_and_leaves_no_program_behind(self):
        """As for every step after the link: the program is removed so that the next
        build links it again, and the failure is one line, not a traceback."""
        image = peimage.load(crashruns.built("Tolvane.exe"))
        stored = os.path.join(STORE, "Tolvane.exe", image.key)
        with open(os.path.join(stored, "Tolvane.exe.debug"), "rb") as stream:
            debug = stream.read()
        sections = {section.name: section
                    for section in peimage.load(os.path.join(stored, "Tolvane.exe.debug")).sections}

        def overwritten(name, byte):
            content = bytes(sections[name].data)
            at = debug.find(content)
            return debug[:at] + bytes([byte]) * len(content) + debug[at + len(content):]

        cases = [
            ("its unit headers all 0xff", overwritten(".debug_info", 0xFF)),
            ("no abbreviations", overwritten(".debug_abbrev", 0)),
            ("a line table of 0xff", overwritten(".debug_line", 0xFF)),
            ("cut in half", debug[:len(debug) // 2]),
        ]
        folder = crashruns.fresh_folder("symbols")
        self.addCleanup(shutil.rmtree, folder)
        for name, content in cases:
            with self.subTest(case=name):
                store = os.path.join(folder, name, "store")
                os.makedirs(os.path.join(store, "Tolvane.exe", image.key))
                shutil.copyfile(os.path.join(stored, "Tolvane.exe"), os.path.join(store, "Tolvane.exe", image.key,
                                                                                  "Tolvane.exe"))
                with open(os.path.join(store, "Tolvane.exe", image.key, "Tolvane.exe.debug"), "wb") as stream:
                    stream.write(content)
                program = os.path.join(folder, name, "Tolvane.exe")
                shutil.copyfile(crashruns.built("Tolvane.exe"), program)
                result = subprocess.run([sys.executable, "-B", os.path.join(TOOLS, "breakpadsymbols.py"), "add",
                                         program, store], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        timeout=crashruns.TIMEOUT)
                self.assertEqual((1, ""), (result.returncode, result.stdout))
                self.assertEqual(1, len(result.stderr.splitlines()), result.stderr)
                self.assertTrue(result.stderr.startswith("breakpadsymbols: "), result.stderr)
                self.assertFalse(os.path.exists(program))
                self.assertFalse(os.path.exists(os.path.join(store, "Tolvane.pdb")))

    def test_the_store_keeps_its_other_layouts(self):
        for program in ("TolvaneTest.exe", "Tolvane.exe"):
            image = peimage.load(crashruns.built(program))
            self.assertTrue(os.path.isfile(os.path.join(STORE, program, image.key, program + ".debug")))
            self.assertTrue(os.path.isfile(os.path.join(STORE, program + ".debug", image.identifier,
                                                        program + ".debug")))


if __name__ == "__main__":
    unittest.main()
