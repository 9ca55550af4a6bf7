"""Breakpad's processor on our dumps with the build's symbol store: minidump_stackwalk
names every frame of ours with its function, source file and line, walks on to WinMain
(or the thread's start), and gives the very frames that scripts/analyze-crash.sh gives
for the same dump: the five buttons of TolvaneTest and a fault on a thread of its own.
And the symbol files themselves: where the lookup finds them, the record the image
names, line records, public symbols and unwind rules."""
import glob
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "analyze"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "crashanalysis"))
from analysis_output import crashruns  # noqa: E402
import codeview_fixture  # noqa: E402
import peimage  # noqa: E402

STORE = os.path.join(crashruns.BUILD_DIR, "symbols")
BUTTONS = ["alt+w", "alt+r", "alt+c", "alt+i", "alt+z"]
STORED = ["TolvaneTest.exe", "Tolvane.exe", "CrashHost.exe", "PlainCrashHost.exe"]


def breakpad_bin():
    result = subprocess.run(["bash", os.path.join(crashruns.SOURCE_DIR, "scripts", "breakpad-tools.sh")],
                            stdout=subprocess.PIPE, text=True, check=True)
    return result.stdout.strip()


def stackwalk(dump, store):
    """[(module, function, file name, line)] of the crashed thread as Breakpad's
    processor walks it (its machine-readable output)."""
    result = subprocess.run([os.path.join(breakpad_bin(), "minidump_stackwalk"), "-m", dump, store],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, errors="replace", timeout=crashruns.TIMEOUT)
    assert result.returncode == 0, result.stderr[-2000:]
    lines = result.stdout.splitlines()
    crashed = next(line.split("|")[3] for line in lines if line.startswith("Crash|"))
    frames = []
    for line in lines:
        columns = line.split("|")
        if len(columns) == 7 and columns[0] == crashed and columns[1].isdigit():
            frames.append((columns[2], columns[3], os.path.basename(columns[4]), columns[5]))
    return frames


def analysis_frames(output):
    """[(module, function, file name, line)] of the faulting thread as the analysis
    prints it, its inlined frames left out (Breakpad shows the frames of the stack)."""
    body = output.split("Backtrace of the faulting thread:", 1)[1].split("\nBacktrace of ", 1)[0]
    frames = []
    for line in body.splitlines():
        columns = re.split(r"\s{2,}", line.strip())
        if not columns[0].startswith("#") or "[inlined]" in line:
            continue
        columns += [""] * (4 - len(columns))
        file_name, _, number = columns[3].rpartition(":") if ":" in columns[3] else ("", "", "")
        frames.append((columns[1], columns[2], file_name, number))
    return frames


def ours(frames, program):
    return [frame for frame in frames if frame[0] == program]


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
        name = os.path.basename(program)
        mine = ours(breakpad, name)
        self.assertTrue(mine, breakpad)
        for module, function, file_name, line in mine:
            self.assertRegex(file_name, r"^\w+\.(cpp|h)$", (function, breakpad))
            self.assertRegex(line, r"^\d+$", function)
            self.assertNotIn("+", function)
        self.assertEqual(outermost, mine[-1][1] if outermost == "WinMain@16" else mine[-1][1][:len(outermost)])
        self.assertEqual(ours(analysis, name), mine)

    def test_each_button_crash_walks_to_winmain_as_the_analysis_does(self):
        for keys in BUTTONS:
            with self.subTest(button=keys):
                program = crashruns.copy_program(crashruns.built("TolvaneTest.exe"),
                                                 "%s/%s/program" % (self.folder, keys))
                status, crash = crashruns.crash_tolvanetest(program, "%s/%s/tmp" % (self.folder, keys), keys)
                self.assertEqual(255, status)
                breakpad, analysis = self.walk_both(crash, program)
                self.check_named_and_same(breakpad, analysis, program, "WinMain@16")
                functions = [frame[1] for frame in breakpad]
                self.assertIn("CauseCrash(int)", functions)

    def test_a_fault_on_a_thread_of_its_own_walks_to_the_threads_start(self):
        program = crashruns.copy_program(crashruns.built("CrashHost.exe"), os.path.join(self.folder, "program"))
        temp = os.path.join(self.folder, "tmp")
        self.assertEqual(255, crashruns.wait(crashruns.start(program, "threadcode", temp)))
        breakpad, analysis = self.walk_both(crashruns.crash_folder(temp), program)
        self.check_named_and_same(breakpad, analysis, program,
                                  "(anonymous namespace)::WriteThroughNullFromCodeInThread(void*)")
        self.assertEqual("(anonymous namespace)::WriteThroughNullFromCode()", breakpad[0][1])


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

    def test_the_store_keeps_its_other_layouts(self):
        for program in ("TolvaneTest.exe", "Tolvane.exe"):
            image = peimage.load(crashruns.built(program))
            self.assertTrue(os.path.isfile(os.path.join(STORE, program, image.key, program + ".debug")))
            self.assertTrue(os.path.isfile(os.path.join(STORE, program + ".debug", image.identifier,
                                                        program + ".debug")))


if __name__ == "__main__":
    unittest.main()
