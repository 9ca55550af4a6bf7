"""The symbol file of an x64 program and Breakpad's processor on its dump: a real fault
four frames deep (UnwindCrash64.exe, and a call inlined into the innermost, prologs that push registers, save xmm registers,
set a frame pointer and allocate a large frame) is walked by minidump_stackwalk from the
store's .sym to main and the runtime's start, every frame named with file and line, each
caller found by the STACK CFI rules with the very registers the platform's own unwinder
gives. Run in the x64 tree (BUILD_DIR is build/x64)."""
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "crashruns"))
import codeview_fixture  # noqa: E402
import crashruns  # noqa: E402
import debug_files_check  # noqa: E402
from stackwalk_output import breakpad_bin, stackwalk  # noqa: E402

STORE = os.path.join(crashruns.BUILD_DIR, "symbols")
PROGRAM = "UnwindCrash64.exe"
SOURCE = os.path.join(crashruns.SOURCE_DIR, "tests", "unwind64", "UnwindCrash64.cpp")
# The frames from the fault outwards: function, and the text of its line.
FRAMES = [("StoreOne", "*target = 1;"),
          ("WriteToNull()", "StoreOne(g_target);"),
          ("FillLargeBuffer()", "WriteToNull();"),
          ("UseFramePointer(int)", "return FillLargeBuffer() + scratch[0];"),
          ("KeepRegisters(int)", "int r = UseFramePointer(g_depth);"),
          ("main", "return (int)KeepRegisters(argc);")]
PLATFORM_COLUMNS = ["rip", "rsp", "rbx", "rbp", "rsi", "rdi", "r12", "r13", "r14", "r15"]


def source_line(text):
    with open(SOURCE) as stream:
        numbers = [i + 1 for i, line in enumerate(stream) if line.strip() == text]
    assert len(numbers) == 1, text
    return str(numbers[0])


def walked_registers(dump):
    """[(found by, {register: value})] of the crashed thread's frames that are no
    inlined calls, from the processor's readable output."""
    result = subprocess.run([os.path.join(breakpad_bin(), "minidump_stackwalk"), dump, STORE],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True, errors="replace", timeout=crashruns.TIMEOUT, check=True)
    thread = result.stdout.split("(crashed)", 1)[1].split("\nThread ", 1)[0].split("\nLoaded modules:")[0]
    frames = []
    for part in re.split(r"\n\s*\d+  ", "\n" + thread)[1:]:
        registers = {name: int(value, 16) for name, value in re.findall(r"\b(\w+) = 0x([0-9a-f]+)", part)}
        found = re.search(r"Found by: (.*)", part).group(1)
        if found != "inline record":
            frames.append((found, registers))
    return frames


class X64Walk(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = crashruns.fresh_folder("x64-symbols")
        cls.dump = os.path.join(cls.folder, "Crash.dmp")
        result = subprocess.run(["bash", crashruns.WINE_RUN, crashruns.built(PROGRAM), crashruns.windows_path(cls.dump)],
                                env=crashruns.wine_environment(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=crashruns.TIMEOUT)
        cls.status, cls.output = result.returncode, result.stdout
        if os.path.exists(cls.dump):
            # Fixture step while the dump's writer leaves the records out (Wine's dbghelp).
            codeview_fixture.fill_codeview_records(cls.dump, [crashruns.built(PROGRAM)])
        with open(cls.dump + ".frames") as stream:
            cls.platform = [dict(zip(PLATFORM_COLUMNS, (int(v, 16) for v in line.split()))) for line in stream]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_the_program_faulted_and_wrote_its_dump(self):
        self.assertEqual(3, self.status, self.output)
        self.assertGreater(os.path.getsize(self.dump), 0)

    def test_every_frame_is_named_with_file_and_line_down_to_the_runtimes_start(self):
        frames = stackwalk(self.dump, STORE)
        expected = [(PROGRAM, name, "UnwindCrash64.cpp", source_line(text)) for name, text in FRAMES]
        self.assertEqual(expected, frames[:len(FRAMES)])
        module, function, file_name, line = frames[len(FRAMES)]
        self.assertEqual((PROGRAM, "__tmainCRTStartup", "crtexe.c"), (module, function, file_name))
        self.assertRegex(line, r"^\d+$")

    def test_each_caller_is_found_by_the_unwind_rules_with_the_platforms_registers(self):
        walked = walked_registers(self.dump)
        # The program's own frames by the platform's walk: the five (the inlined call is
        # none) and the runtime's two.
        self.assertEqual(len(FRAMES) + 1, len(self.platform))
        for number, platform in enumerate(self.platform):
            with self.subTest(frame=number):
                found, registers = walked[number]
                self.assertEqual("given as instruction pointer in context" if number == 0 else "call frame info",
                                 found)
                self.assertTrue({"rip", "rsp", "rbx", "rbp"} <= set(registers), registers)
                for name, value in registers.items():
                    if name in platform:
                        self.assertEqual("%x" % platform[name], "%x" % value, name)

    def test_the_symbol_file_names_the_x64_module_and_its_public_symbols(self):
        image = codeview_fixture.peimage.load(crashruns.built(PROGRAM))
        path = os.path.join(STORE, "UnwindCrash64.pdb", image.identifier, "UnwindCrash64.sym")
        with open(path) as stream:
            lines = stream.read().splitlines()
        self.assertEqual("MODULE windows x86_64 %s UnwindCrash64.pdb" % image.identifier, lines[0])
        publics = {line.split(" ", 3)[3] for line in lines if line.startswith("PUBLIC ")}
        self.assertTrue({"main", "KeepRegisters(int)", "WriteToNull()"} <= publics, publics)

    def test_a_collector_finds_the_x64_build_in_every_stored_file(self):
        debug_files_check.check_store(self, STORE, crashruns.built(PROGRAM))
        for path in debug_files_check.store_files(STORE, crashruns.built(PROGRAM))[1]:
            with self.subTest(file=os.path.basename(path)):
                self.assertEqual(["x86_64"], [v["arch"] for v in debug_files_check.check(path)["variants"]])


class DamagedX64Image(unittest.TestCase):
    def test_a_cut_image_is_refused_in_one_line_and_left_behind_by_no_program(self):
        with open(crashruns.built(PROGRAM), "rb") as stream:
            data = stream.read()
        folder = crashruns.fresh_folder("x64-cut")
        self.addCleanup(shutil.rmtree, folder)
        for what, cut in [("headers", data[:0x120]), ("section table", data[:0x1A0])]:
            with self.subTest(what):
                program = os.path.join(folder, PROGRAM)
                with open(program, "wb") as stream:
                    stream.write(cut)
                result = subprocess.run([sys.executable, "-B", os.path.join(crashruns.SOURCE_DIR, "scripts",
                                         "crashanalysis", "breakpadsymbols.py"), "add", program, folder],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.assertEqual(1, result.returncode)
                self.assertRegex(result.stderr, r"^breakpadsymbols: [^\n]+\n$")
                self.assertFalse(os.path.exists(program))


if __name__ == "__main__":
    unittest.main()
