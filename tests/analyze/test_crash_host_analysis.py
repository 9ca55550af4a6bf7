"""The analysis of a real crash of the crash host: its named frames with their source
lines, the same dump without its build in the store, and dumps that cannot be read."""
import os
import re
import shutil
import subprocess
import sys
import unittest

from analysis_output import backtraces, body_lines, crashruns, frames, report_eip, report_lines

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "crashanalysis"))
import breakpadsymbols  # noqa: E402
import dwarf  # noqa: E402
import peimage  # noqa: E402

CRASH_HOST_SOURCE = "tests/programs/CrashHost.cpp"

# The crash host's "write markers" chain from the fault outward (frame 0, the faulting
# routine, is assembler without debug information: named from the symbol table).
CHAIN = [
    ("(anonymous namespace)::FaultWrite()", "void FaultWrite()"),
    ("(anonymous namespace)::MarkedFrame(int)", "void MarkedFrame(int nFrame)"),
    ("(anonymous namespace)::MarkedFrame(int)", "void MarkedFrame(int nFrame)"),
    ("(anonymous namespace)::MarkedFrame(int)", "void MarkedFrame(int nFrame)"),
    ("(anonymous namespace)::MarkedFrame(int)", "void MarkedFrame(int nFrame)"),
]


class CrashHostAnalysis(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = crashruns.fresh_folder("analyze")
        cls.status, cls.crash = crashruns.crash_crash_host(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_names_the_fault_and_each_frame_with_a_line_inside_its_function(self):
        self.assertEqual(255, self.status)
        status, output, errors = crashruns.analyze(self.crash)
        self.assertEqual((0, ""), (status, errors))
        report = report_lines(self.crash)
        self.assertIn("What happened:\n  %s\n  %s\n" % (report[0], report[1]), output)
        eip = report_eip(self.crash)
        self.assertIn("Exception: code 0xc0000005 (EXCEPTION_ACCESS_VIOLATION_WRITE) at address 0x%08x "
                      "(CrashHost.exe+0x%x)" % (eip, eip - 0x400000), output)

        shown = frames(output)
        self.assertEqual(("CrashHost.exe", "WriteThroughPointerFault", ""), shown[0])
        for i, (function, signature) in enumerate(CHAIN, 1):
            with self.subTest(frame=i):
                module, shown_function, location = shown[i]
                self.assertEqual(("CrashHost.exe", function), (module, shown_function))
                first, last = body_lines(CRASH_HOST_SOURCE, signature)
                source, line = location.rsplit(":", 1)
                self.assertEqual("CrashHost.cpp", source)
                self.assertTrue(first < int(line) <= last, "%s not in %d..%d" % (location, first, last))
        # The fault instruction's routine has no unwind rules: its caller is found by a
        # scan of the stack (and marked so), every caller further out by the rules.
        scanned = [row[3] for row in backtraces(output)[0][1]]
        self.assertEqual([False, True], scanned[:2])
        self.assertNotIn(True, scanned[2:])
        # The walk goes on through the application's lifecycle to the process start.
        functions = [function for _, function, _ in shown]
        self.assertIn("(anonymous namespace)::CCrashHostApp::InitInstance()", functions)
        self.assertIn("WinMain@16", functions)

    def test_every_function_is_named_as_cfilt_demangles_it(self):
        """Each function of ours is named as c++filt demangles its symbol or, for an
        inlined call, its linkage name; only a function that has neither keeps its
        DWARF name. lldb's own names differ ("InitInstance() const")."""
        status, output, _ = crashruns.analyze(self.crash)
        self.assertEqual(0, status)
        stored = os.path.join(crashruns.BUILD_DIR, "symbols", "CrashHost.exe",
                              peimage.load(crashruns.built("CrashHost.exe")).key)
        symbols = subprocess.run(["i686-w64-mingw32-nm", "--defined-only", os.path.join(stored, "CrashHost.exe")],
                                 stdout=subprocess.PIPE, text=True, check=True).stdout.split()[2::3]
        functions = dwarf.functions(breakpadsymbols._debug_sections(os.path.join(stored, "CrashHost.exe.debug")))
        inlines = [inline for function in functions for inline in function.inlines]
        mangled = [re.sub(r"@\d+$", "", name) for name in symbols if name.startswith("__Z")]
        mangled += ["_" + re.sub(r"@\d+$", "", inline.linkage) for inline in inlines if inline.linkage]
        demangled = subprocess.run(["i686-w64-mingw32-c++filt"], input="\n".join(mangled) + "\n",
                                   stdout=subprocess.PIPE, text=True, check=True).stdout.splitlines()
        named = set(demangled) | {name[1:] if name.startswith("_") else name for name in symbols} | \
            {inline.name for inline in inlines if not inline.linkage}
        shown = [function for module, function, _ in frames(output) if module == "CrashHost.exe"]
        self.assertGreater(len(shown), 10)
        for function in shown:
            self.assertIn(function, named)

    def test_without_its_build_in_the_store_says_so_and_shows_module_offsets(self):
        # An empty store, and one that holds another build of the crash host only.
        other = os.path.join(self.folder, "other-build")
        key = subprocess.run(["python3", "-B", os.path.join(crashruns.SOURCE_DIR, "scripts", "crashanalysis",
                                                            "symbolstore.py"), "key", crashruns.built("CrashHost.exe")],
                             stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
        shutil.copytree(os.path.join(crashruns.BUILD_DIR, "symbols", "CrashHost.exe", key),
                        os.path.join(other, "CrashHost.exe", "00000000" + key[8:]))
        empty = os.path.join(self.folder, "empty-store")
        os.makedirs(empty)
        eip = report_eip(self.crash)
        for store in (empty, other):
            with self.subTest(store=os.path.basename(store)):
                status, output, errors = crashruns.analyze(self.crash, store)
                self.assertEqual((0, ""), (status, errors))
                # The dump carries the image's CodeView record, which the line names too.
                self.assertIn("No build in the symbol store %s matches CrashHost.exe (time stamp 0x%s, "
                              "image size 0x%s, CodeView identifier " % (store, key[:8].lower(), key[8:]), output)
                shown = frames(output)
                self.assertEqual(("CrashHost.exe+0x%x" % (eip - 0x400000), "", ""), shown[0])
                self.assertNotIn("CrashHost.cpp", output)

    def test_the_folder_a_store_was_unpacked_into_is_searched_one_level_down(self):
        key = subprocess.run(["python3", "-B", os.path.join(crashruns.SOURCE_DIR, "scripts", "crashanalysis",
                                                            "symbolstore.py"), "key", crashruns.built("CrashHost.exe")],
                             stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
        unpacked = os.path.join(self.folder, "Downloads")
        inner = os.path.join(unpacked, "CrashHost-symbols")
        shutil.copytree(os.path.join(crashruns.BUILD_DIR, "symbols", "CrashHost.exe", key),
                        os.path.join(inner, "CrashHost.exe", key))
        os.makedirs(os.path.join(unpacked, "other things"))
        status, output, errors = crashruns.analyze(self.crash, unpacked)
        self.assertEqual((0, ""), (status, errors))
        self.assertIn("\nSymbols: CrashHost.exe from %s\n" % os.path.join(inner, "CrashHost.exe", key), output)
        self.assertEqual(crashruns.analyze(self.crash, inner)[1], output)

    def test_a_symbol_store_that_is_no_folder_gives_one_line_and_exit_code_2(self):
        missing = os.path.join(self.folder, "no such store")
        status, output, errors = crashruns.analyze(self.crash, missing)
        self.assertEqual((2, ""), (status, output))
        self.assertEqual("analyze-crash: there is no symbol store at %s (name the build's symbols folder, or the "
                         "folder the symbols zip was unpacked into).\n" % missing, errors)

    def test_a_dump_that_cannot_be_read_gives_one_line_and_exit_code_2(self):
        with open(os.path.join(self.crash, "Crash.dmp"), "rb") as dump:
            data = dump.read()
        cases = [
            ("empty", b"", "it is empty"),
            ("header only", data[:32], "it is cut short"),
            ("cut in its streams", data[:len(data) // 3], "it is cut short"),
            ("a text", b"CrashHost caused an Access Violation\r\n" * 40, "it is not a minidump"),
        ]
        for name, content, reason in cases:
            with self.subTest(case=name):
                folder = os.path.join(self.folder, name)
                os.makedirs(folder)
                with open(os.path.join(folder, "Crash.dmp"), "wb") as dump:
                    dump.write(content)
                status, output, errors = crashruns.analyze(folder)
                self.assertEqual((2, ""), (status, output))
                self.assertEqual(1, len(errors.splitlines()), errors)
                self.assertTrue(errors.startswith("analyze-crash: %s cannot be analyzed: %s"
                                                  % (os.path.join(folder, "Crash.dmp"), reason)), errors)
        status, output, errors = crashruns.analyze(os.path.join(self.folder, "no such folder"))
        self.assertEqual((2, ""), (status, output))
        self.assertEqual(1, len(errors.splitlines()), errors)


class SymbolStore(unittest.TestCase):
    def setUp(self):
        self.folder = crashruns.fresh_folder("store")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_programs_run_stripped_and_the_store_holds_them_under_their_own_key(self):
        objdump = "i686-w64-mingw32-objdump"
        tool = os.path.join(crashruns.SOURCE_DIR, "scripts", "crashanalysis", "symbolstore.py")
        for name in ("TolvaneTest.exe", "Tolvane.exe", "CrashHost.exe"):
            with self.subTest(program=name):
                program = crashruns.built(name)
                sections = subprocess.run([objdump, "-h", program], stdout=subprocess.PIPE, text=True).stdout
                self.assertNotIn(".debug_info", sections)
                self.assertIn(".gnu_debuglink", sections)
                key = subprocess.run(["python3", "-B", tool, "key", program], stdout=subprocess.PIPE,
                                     text=True, check=True).stdout.strip()
                headers = subprocess.run([objdump, "-p", program], stdout=subprocess.PIPE, text=True).stdout
                size = [line.split()[1] for line in headers.splitlines() if line.startswith("SizeOfImage")][0]
                self.assertEqual(int(size, 16), int(key[8:], 16))
                entry = os.path.join(crashruns.BUILD_DIR, "symbols", name, key)
                with open(program, "rb") as running, open(os.path.join(entry, name), "rb") as stored:
                    self.assertEqual(running.read(), stored.read())
                debug = subprocess.run([objdump, "-h", os.path.join(entry, name + ".debug")],
                                       stdout=subprocess.PIPE, text=True).stdout
                self.assertIn(".debug_info", debug)
                # The stripped image names its debug file as the store keeps it beside it.
                link = os.path.join(self.folder, name + ".link")
                subprocess.run(["i686-w64-mingw32-objcopy", "--dump-section", ".gnu_debuglink=" + link, program,
                                os.path.join(self.folder, name + ".copy")], check=True)
                with open(link, "rb") as section:
                    self.assertEqual((name + ".debug\0").encode(), section.read()[:len(name) + 7])


if __name__ == "__main__":
    unittest.main()
