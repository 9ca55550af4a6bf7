"""Dumps from testers' machines are data: crafted from a real crash of the crash host,
with odd names, module paths at a FIFO and at /dev/zero, control characters, damaged
counts and cut streams, and CodeView records as Windows writes them. Nothing in a dump
is evaluated or opened; every failure, a timeout included, is one line and exit code 2."""
import os
import shutil
import stat
import subprocess
import time
import unittest

from analysis_output import analyze, crashruns, frames
from crafted_dumps import CraftedDump, damaged_dumps, identifier_bytes

# The whole analysis must end well within this; lldb-14 opening a FIFO that a dump
# names waited for a writer for as long as it was let.
PROMPT = {"ANALYZE_CRASH_TIMEOUT": "30"}
SYMBOL_TOOL = os.path.join(crashruns.SOURCE_DIR, "scripts", "crashanalysis", "symbolstore.py")


def store_tool(command, program):
    return subprocess.run(["python3", "-B", SYMBOL_TOOL, command, program], stdout=subprocess.PIPE, text=True,
                          check=True).stdout.strip()


class HostileDumps(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = crashruns.fresh_folder("analyze-hostile")
        status, crash = crashruns.crash_crash_host(cls.folder, "write")
        assert status == 255, status
        with open(os.path.join(crash, "Crash.dmp"), "rb") as dump:
            cls.dump = dump.read()
        with open(os.path.join(crash, "ErrorLog.txt"), "rb") as report:
            cls.report = report.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def place(self, name, content, dump_name="Crash.dmp", report=None):
        """The dump (and ErrorLog.txt when given) in a new folder of that name."""
        folder = os.path.join(self.folder, name)
        os.makedirs(folder)
        with open(os.path.join(folder, dump_name), "wb") as dump:
            dump.write(content)
        if report is not None:
            with open(os.path.join(folder, "ErrorLog.txt"), "wb") as log:
                log.write(report)
        return folder

    def assert_analyzed_with_lines(self, status, output, errors):
        self.assertEqual((0, ""), (status, errors))
        self.assertIn(("CrashHost.exe", "(anonymous namespace)::FaultWrite()"), [f[:2] for f in frames(output)])
        self.assertIn("CrashHost.cpp:", output)

    def assert_one_line_failure(self, status, output, errors, start):
        self.assertEqual((2, ""), (status, output))
        self.assertEqual(1, len(errors.splitlines()), errors)
        self.assertTrue(errors.startswith(start), errors)

    def test_odd_names_of_the_dump_and_its_folder_are_names_only(self):
        names = ["Crash`2+3`", "$(touch evaluated)", "`touch evaluated`", "quote\" and 'single' ; & | <x>",
                 "new\nline", "-o target create", "back\\slash"]
        for i, name in enumerate(names):
            with self.subTest(name=name):
                folder = self.place("odd %d %s" % (i, name), self.dump, name + ".dmp", self.report)
                dump = os.path.join(folder, name + ".dmp")
                status, output, errors = analyze([dump], PROMPT)
                self.assert_analyzed_with_lines(status, output, errors)
                self.assertIn("\nCrash dump: %s\n" % dump.replace("\n", "?"), output)
                self.assertIn("What happened:\n  CrashHost caused an Access Violation", output)
                # The crash folder itself, with its Crash.dmp.
                os.replace(dump, os.path.join(folder, "Crash.dmp"))
                self.assert_analyzed_with_lines(*analyze([folder], PROMPT))
        for root in (self.folder, os.getcwd()):
            self.assertNotIn("evaluated", os.listdir(root))

    def test_module_paths_at_a_fifo_and_at_dev_zero_are_never_opened(self):
        fifo = os.path.join(self.folder, "module-fifo")
        os.mkfifo(fifo)
        crafted = CraftedDump(self.dump)
        crafted.set_module_path(crafted.module_index("ntdll.dll"), fifo)
        crafted.set_module_path(crafted.module_index("kernel32.dll"), crashruns.windows_path(fifo))
        crafted.set_module_path(crafted.module_index("kernelbase.dll"), "/dev/zero")
        crafted.set_module_path(crafted.module_index("msvcrt.dll"), "Z:\\dev\\zero")
        program = CraftedDump(crafted.bytes())
        program.set_module_path(0, fifo)
        for name, content, program_found in (("system modules", crafted.bytes(), True),
                                             ("the program", program.bytes(), False)):
            with self.subTest(paths_of=name):
                # The dump's folder holds a FIFO as its ErrorLog.txt, too.
                folder = self.place("fifo " + name, content)
                os.mkfifo(os.path.join(folder, "ErrorLog.txt"))
                start = time.monotonic()
                status, output, errors = analyze([folder], PROMPT)
                self.assertLess(time.monotonic() - start, 20)
                self.assertIn("What happened: no ErrorLog.txt beside the dump.", output)
                if program_found:
                    self.assert_analyzed_with_lines(status, output, errors)
                    self.assertIn("\n  #%-3d module-fifo+0x" % (len(frames(output)) - 1), output)
                else:
                    self.assertEqual((0, ""), (status, errors))
                    self.assertIn("No build in the symbol store %s matches module-fifo (time stamp"
                                  % os.path.join(crashruns.BUILD_DIR, "symbols"), output)
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))

    def test_control_characters_from_the_dump_and_the_report_show_as_question_marks(self):
        crafted = CraftedDump(self.dump)
        crafted.set_module_path(crafted.module_index("kernel32.dll"), "C:\\win\x1b]0;x\x07\\ker\x1b[2Jnel\r\n32\x08.dll")
        crafted.set_module_path(crafted.module_index("ntdll.dll"), "..")
        report = b"Crash\x1b[31m red\x07 \x9b and\ttab\r\n second\x00line\x7f\r\n"
        folder = self.place("control", crafted.bytes(), report=report)
        status, output, errors = analyze([folder], PROMPT)
        self.assert_analyzed_with_lines(status, output, errors)
        self.assertIn("What happened:\n  Crash?[31m red? ? and?tab\n   second?line?\n", output)
        self.assertIn("  ker?[2Jnel??32?.dll+0x", output)
        self.assertIn("  ..+0x", output)
        self.assertEqual([], [c for c in output if c < " " and c != "\n" or "\x7f" <= c <= "\x9f"])

    def test_damaged_dumps_give_one_line_and_exit_code_2(self):
        cases = damaged_dumps(self.dump, "x86")
        for name, content, reason in cases:
            with self.subTest(case=name):
                folder = self.place("damaged " + name, content)
                start = time.monotonic()
                status, output, errors = analyze([folder], PROMPT)
                self.assertLess(time.monotonic() - start, 20)
                self.assert_one_line_failure(status, output, errors, "analyze-crash: %s cannot be analyzed: %s"
                                             % (os.path.join(folder, "Crash.dmp"), reason))

    def test_a_timeout_and_a_broken_lldb_give_one_line_and_exit_code_2(self):
        folder = self.place("lldb", self.dump)
        # lldb is given what is left of the analysis's one deadline.
        cases = [
            ("never ends", "sleep 60\n", "the analysis took longer than 3 s"),
            ("fails", "echo '(lldb) target create'\nexit 1\n", "lldb stopped before it had looked up every frame"),
        ]
        for name, script, reason in cases:
            with self.subTest(lldb=name):
                stand_in = os.path.join(self.folder, "lldb " + name)
                os.makedirs(stand_in)
                with open(os.path.join(stand_in, "lldb-14"), "w") as program:
                    program.write("#!/bin/sh\n" + script)
                os.chmod(os.path.join(stand_in, "lldb-14"), 0o755)
                start = time.monotonic()
                status, output, errors = analyze([folder], {"PATH": stand_in + os.pathsep + os.environ["PATH"],
                                                            "ANALYZE_CRASH_TIMEOUT": "3"})
                self.assertLess(time.monotonic() - start, 13)
                self.assertEqual((2, ""), (status, output))
                self.assertEqual(1, len(errors.splitlines()), errors)
                self.assertEqual("analyze-crash: %s cannot be analyzed: %s.\n" % (os.path.join(folder, "Crash.dmp"),
                                                                                 reason), errors)


class CodeViewIdentifier(unittest.TestCase):
    """Windows' dumps name each module's CodeView record; the analysis then takes the
    debug file filed under it. Wine's dumps carry none (the other tests)."""

    @classmethod
    def setUpClass(cls):
        cls.folder = crashruns.fresh_folder("analyze-codeview")
        status, crash = crashruns.crash_crash_host(cls.folder, "write")
        assert status == 255, status
        with open(os.path.join(crash, "Crash.dmp"), "rb") as dump:
            cls.dump = dump.read()
        program = crashruns.built("CrashHost.exe")
        cls.key = store_tool("key", program)
        cls.identifier = store_tool("identifier", program)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_every_program_carries_one_and_the_store_files_its_debug_file_under_it(self):
        for name in ("TolvaneTest.exe", "Tolvane.exe", "CrashHost.exe", "PlainCrashHost.exe"):
            with self.subTest(program=name):
                program = crashruns.built(name)
                headers = subprocess.run(["i686-w64-mingw32-objdump", "-p", program], stdout=subprocess.PIPE,
                                         text=True).stdout
                self.assertIn("CodeView", headers)
                identifier = store_tool("identifier", program)
                self.assertRegex(identifier, r"^[0-9A-F]{32}[0-9a-f]+$")
                filed = os.path.join(crashruns.BUILD_DIR, "symbols", name + ".debug", identifier, name + ".debug")
                key_entry = os.path.join(crashruns.BUILD_DIR, "symbols", name, store_tool("key", program))
                with open(filed, "rb") as by_identifier, open(os.path.join(key_entry, name + ".debug"), "rb") as by_key:
                    self.assertEqual(by_key.read(), by_identifier.read())

    def with_identifier(self, identifier):
        crafted = CraftedDump(self.dump)
        crafted.set_codeview(0, *identifier_bytes(identifier))
        return crafted.bytes()

    def test_the_identifier_in_the_dump_chooses_the_debug_file(self):
        # A store whose time stamp and size entry holds the image only: the debug file can
        # come from the identifier's folder alone.
        store = os.path.join(self.folder, "store")
        shutil.copytree(os.path.join(crashruns.BUILD_DIR, "symbols", "CrashHost.exe", self.key),
                        os.path.join(store, "CrashHost.exe", self.key))
        os.remove(os.path.join(store, "CrashHost.exe", self.key, "CrashHost.exe.debug"))
        shutil.copytree(os.path.join(crashruns.BUILD_DIR, "symbols", "CrashHost.exe.debug", self.identifier),
                        os.path.join(store, "CrashHost.exe.debug", self.identifier))
        other = "%08X" % (int(self.identifier[:8], 16) ^ 1) + self.identifier[8:]
        cases = [
            ("its own", self.identifier, True),
            ("another build's", other, False),
        ]
        for name, identifier, found in cases:
            with self.subTest(identifier=name):
                folder = os.path.join(self.folder, name)
                os.makedirs(folder)
                with open(os.path.join(folder, "Crash.dmp"), "wb") as dump:
                    dump.write(self.with_identifier(identifier))
                status, output, errors = analyze([folder, store], PROMPT)
                self.assertEqual((0, ""), (status, errors))
                if found:
                    self.assertIn("Symbols: CrashHost.exe from %s\n" % os.path.join(
                        store, "CrashHost.exe.debug", identifier), output)
                    self.assertIn(("CrashHost.exe", "(anonymous namespace)::FaultWrite()"),
                                  [f[:2] for f in frames(output)])
                else:
                    self.assertIn("No build in the symbol store %s matches CrashHost.exe (time stamp 0x%s, image "
                                  "size 0x%s, CodeView identifier %s)" % (store, self.key[:8].lower(), self.key[8:],
                                                                          identifier), output)
                    self.assertNotIn("CrashHost.cpp", output)


if __name__ == "__main__":
    unittest.main()
