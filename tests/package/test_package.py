"""The release as a Windows user gets it: unpacked into a folder with spaces, the
program run from there under Wine and crashed, the real reporter beside it shown, and
the dump analyzed with the release's own symbol archive, by the analysis and by
Breakpad's processor. Its x64 program crashed on a 64-bit prefix, with the release's one
(32-bit) Tolvane reading the crash and sending it to a collector on 127.0.0.1."""
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "crashruns"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "breakpad"))
import codeview_fixture  # noqa: E402
import crashruns  # noqa: E402
import debug_files_check  # noqa: E402
from stackwalk_output import stackwalk  # noqa: E402

PACKAGE = os.path.join(crashruns.SOURCE_DIR, "scripts", "package.sh")
COLLECTOR = os.path.join(crashruns.SOURCE_DIR, "tests", "collector", "collector.py")
SHIPPED = ["LICENSE.txt", "README.txt", "Tolvane.exe", "TolvaneTest.exe", "TolvaneTest64.exe"]
# Each program of the release, with its PE header's machine and the objdump that reads it.
PROGRAMS = [("TolvaneTest.exe", 0x14C, "i686-w64-mingw32-objdump"), ("Tolvane.exe", 0x14C, "i686-w64-mingw32-objdump"),
            ("TolvaneTest64.exe", 0x8664, "x86_64-w64-mingw32-objdump")]


def file_version(program):
    """dwFileVersionMS/LS of the image's version resource as "a.b.c.d"."""
    with open(program, "rb") as image:
        data = image.read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    most, least = struct.unpack_from("<II", data, at + 8)
    return "%d.%d.%d.%d" % (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF)


def pe_machine(program):
    with open(program, "rb") as image:
        data = image.read(4096)
    (header,) = struct.unpack_from("<I", data, 60)
    return struct.unpack_from("<H", data, header + 4)[0]


class Collector:
    """tests/collector/collector.py on 127.0.0.1, in a folder of its own."""

    def __init__(self, folder):
        self.state = os.path.join(folder, "collector")
        self.process = subprocess.Popen([sys.executable, "-B", COLLECTOR, self.state, "300"],
                                        stdin=subprocess.DEVNULL)
        ports = os.path.join(self.state, "ports")
        deadline = time.monotonic() + 30
        while not os.path.exists(ports) and time.monotonic() < deadline:
            time.sleep(0.1)
        with open(ports) as listening:
            self.port = int(dict(line.split() for line in listening)["http"])

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def wait_for_request(self, number=1, timeout=60):
        """(fields, {part name: data}) of the request once it has ended, or None."""
        folder = os.path.join(self.state, "requests", "%04d" % number)
        deadline = time.monotonic() + timeout
        while not os.path.isdir(folder) and time.monotonic() < deadline:
            time.sleep(0.1)
        if not os.path.isdir(folder):
            return None
        with open(os.path.join(folder, "request.txt")) as request:
            fields = dict(line.rstrip("\n").split("=", 1) for line in request)
        parts = {}
        for index in range(int(fields.get("parts", "0"))):
            with open(os.path.join(folder, "part.%d.data" % index), "rb") as data:
                parts[fields["part.%d.name" % index]] = data.read()
        return fields, parts

    def stop(self):
        with open(os.path.join(self.state, "stop"), "w"):
            pass
        self.process.wait(30)


class Release(unittest.TestCase):
    """The release made once, unpacked into a folder with spaces, with its symbol archive
    unpacked beside it."""

    @classmethod
    def setUpClass(cls):
        cls.folder = crashruns.fresh_folder("package")
        out = os.path.join(cls.folder, "out")
        made = subprocess.run(["bash", PACKAGE, "--no-build", out], stdout=subprocess.PIPE, text=True,
                              env=dict(os.environ, BUILD_DIR=crashruns.BUILD_DIR), check=True).stdout.split()
        cls.archive, cls.symbol_archive = made
        cls.name = os.path.basename(cls.archive)[:-len(".zip")]
        install = os.path.join(cls.folder, "Program Files", "Tolvane Test")
        with zipfile.ZipFile(cls.archive) as release:
            release.extractall(install)
        cls.program_folder = os.path.join(install, cls.name)
        cls.store_folder = os.path.join(cls.folder, "Downloaded Symbols")
        with zipfile.ZipFile(cls.symbol_archive) as symbols:
            symbols.extractall(cls.store_folder)
        cls.store = os.path.join(cls.store_folder, cls.name + "-symbols")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_it_holds_both_programs_and_one_32_bit_tolvane_stripped_with_their_symbols(self):
        self.assertEqual(SHIPPED, sorted(os.listdir(self.program_folder)))
        for shipped, machine, objdump in PROGRAMS:
            with self.subTest(program=shipped):
                path = os.path.join(self.program_folder, shipped)
                self.assertEqual(machine, pe_machine(path))
                sections = subprocess.run([objdump, "-h", path], stdout=subprocess.PIPE, text=True).stdout
                self.assertIn(".text", sections)
                self.assertNotIn(".debug_", sections)
                # What a collector given the archive finds: every file with the shipped
                # program's identifiers.
                debug_files_check.check_store(self, self.store, path)
        # And no PDB to prefer to the symbol files.
        self.assertEqual([], debug_files_check.pdb_files(self.store_folder))

    def test_without_the_x64_tree_it_says_so_and_makes_nothing(self):
        # The build folder as it is, but for build/x64.
        partial = os.path.join(self.folder, "build without x64")
        os.makedirs(partial)
        for entry in os.listdir(crashruns.BUILD_DIR):
            if entry != "x64":
                os.symlink(os.path.join(crashruns.BUILD_DIR, entry), os.path.join(partial, entry))
        out = os.path.join(self.folder, "out without x64")
        made = subprocess.run(["bash", PACKAGE, "--no-build", out], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, env=dict(os.environ, BUILD_DIR=partial))
        self.assertEqual((1, "package: %s/x64 holds no build\n" % partial), (made.returncode, made.stderr))
        self.assertEqual([], os.listdir(out))

    def test_unpacked_with_spaces_it_crashes_reports_and_analyzes_with_its_symbols(self):
        name = self.name
        self.assertEqual(name + "-symbols.zip", os.path.basename(self.symbol_archive))
        program_folder = self.program_folder
        program = os.path.join(program_folder, "TolvaneTest.exe")
        version = file_version(program)
        self.assertEqual("TolvaneTest-%s-win32" % version, name)
        with open(os.path.join(program_folder, "README.txt"), "rb") as readme:
            text = readme.read()
        self.assertTrue(text.startswith(("TolvaneTest %s\r\n" % version).encode()))
        self.assertNotIn(b"\n", text.replace(b"\r\n", b""))
        # What the program does today: the folder it writes to, Tolvane's copies, sending.
        for said in (b"(%TMP%, ", b"below Pendrel\\Crash\\Reports", b"Send report", b"Tolvane.ini"):
            self.assertIn(said, text.replace(b"\r\n", b" "))
        self.assertNotIn(b"%TEMP%", text)
        self.assertIn(b"TolvaneTest64.exe", text)

        status, crash = crashruns.crash_tolvanetest(program, os.path.join(self.folder, "user temp"))
        self.assertEqual(255, status)
        self.assertTrue(crashruns.close_reporter(), "the release's Tolvane did not show its window")

        store_folder = self.store_folder
        status, output, errors = crashruns.analyze(crash, os.path.join(store_folder, name + "-symbols"))
        self.assertEqual((0, ""), (status, errors))
        # The folder it was unpacked into does as well: the store is found one level down.
        self.assertEqual((0, output, ""), crashruns.analyze(crash, store_folder))
        self.assertIn("Symbols: TolvaneTest.exe from ", output)
        self.assertRegex(output, re.compile(r"^  #0 +TolvaneTest\.exe +CauseCrash\(int\) +CauseCrash\.cpp:\d+$",
                                            re.MULTILINE))
        self.assertRegex(output, re.compile(r"^  #3 +TolvaneTest\.exe +CTolvaneTestDlg::OnCrashButton"
                                            r"\(unsigned int\) +TolvaneTestDlg\.cpp:\d+$", re.MULTILINE))

        # Breakpad's processor finds the archive's symbol files by the debug file's name.
        dump = os.path.join(crash, "Crash.dmp")
        codeview_fixture.fill_codeview_records(dump, [program])
        walked = stackwalk(dump, os.path.join(store_folder, name + "-symbols"))
        self.assertEqual(("TolvaneTest.exe", "CauseCrash(int)", "CauseCrash.cpp"), walked[0][:3])
        self.assertIn("WinMain@16", [frame[1] for frame in walked])


    def test_its_x64_program_crashes_and_the_shipped_tolvane_reads_and_sends_it(self):
        # A copy of the release of its own, whose owner names a collector.
        program_folder = os.path.join(self.folder, "Program Files", "Tolvane Test x64")
        shutil.copytree(self.program_folder, program_folder)
        collector = Collector(self.folder)
        self.addCleanup(collector.stop)
        with open(os.path.join(program_folder, "Tolvane.ini"), "w", newline="\r\n") as settings:
            settings.write("[Collector]\nUrl=%s\n" % collector.url("/ok/x64-release"))

        program = os.path.join(program_folder, "TolvaneTest64.exe")
        status, crash = crashruns.crash_tolvanetest(program, os.path.join(self.folder, "user temp x64"),
                                                    prefix=crashruns.prepare_x64_prefix())
        self.assertEqual(255, status)
        with open(os.path.join(crash, "ErrorLog.txt"), "rb") as report_file:
            report = report_file.read()
        with open(os.path.join(crash, "Crash.dmp"), "rb") as dump_file:
            dump = dump_file.read()
        self.assertEqual(b"TolvaneTest64 caused an Access Violation (0xc0000005) ", report.split(b"\r\n")[0])
        self.assertRegex(report.split(b"\r\n")[1], rb"^in module TolvaneTest64\.exe at 0033:[0-9a-f]{16}\.$")

        window = crashruns.wait_for_window("Tolvane - crash report")
        self.assertIsNotNone(window, "the release's Tolvane did not show the x64 crash")
        # Left open by a failure, it would be the window the next crash's test finds.
        self.addCleanup(lambda: window in crashruns.xdotool("search", "--onlyvisible", "--name", "^Tolvane - ")
                        and crashruns.press_keys(window, "Escape"))
        crashruns.press_keys(window, "alt+s")
        sent = collector.wait_for_request()
        self.assertIsNotNone(sent, "Tolvane sent nothing")
        fields, parts = sent
        self.assertEqual("/ok/x64-release", fields["path"])
        # What Tolvane read of the report, and the two files as they are.
        self.assertEqual(b"TolvaneTest64", parts["prod"])
        self.assertEqual(file_version(program).encode(), parts["ver"])
        self.assertEqual(report, parts["upload_file_errorlog"])
        self.assertEqual(dump, parts["upload_file_minidump"])
        self.assertTrue(crashruns.close_reporter(), "Tolvane's window did not close")

        # Breakpad's processor walks the x64 dump with the archive's symbol files.
        dump_path = os.path.join(crash, "Crash.dmp")
        codeview_fixture.fill_codeview_records(dump_path, [program])
        walked = stackwalk(dump_path, self.store)
        self.assertEqual(("TolvaneTest64.exe", "CauseCrash(int)", "CauseCrash.cpp"), walked[0][:3])
        self.assertIn("WinMain", [frame[1] for frame in walked])


if __name__ == "__main__":
    unittest.main()
