"""The release as a Windows user gets it: unpacked into a folder with spaces, the
program run from there under Wine and crashed, the real reporter beside it shown, and
the dump analyzed with the release's own symbol archive, by the analysis and by
Breakpad's processor."""
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "crashruns"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "breakpad"))
import codeview_fixture  # noqa: E402
import crashruns  # noqa: E402
import debug_files_check  # noqa: E402
from stackwalk_output import stackwalk  # noqa: E402

PACKAGE = os.path.join(crashruns.SOURCE_DIR, "scripts", "package.sh")


def file_version(program):
    """dwFileVersionMS/LS of the image's version resource as "a.b.c.d"."""
    with open(program, "rb") as image:
        data = image.read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    most, least = struct.unpack_from("<II", data, at + 8)
    return "%d.%d.%d.%d" % (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF)


class Release(unittest.TestCase):
    def setUp(self):
        self.folder = crashruns.fresh_folder("package")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_unpacked_with_spaces_it_crashes_reports_and_analyzes_with_its_symbols(self):
        out = os.path.join(self.folder, "out")
        made = subprocess.run(["bash", PACKAGE, "--no-build", out], stdout=subprocess.PIPE, text=True,
                              env=dict(os.environ, BUILD_DIR=crashruns.BUILD_DIR), check=True).stdout.split()
        archive, symbol_archive = made
        name = os.path.basename(archive)[:-len(".zip")]
        self.assertEqual(name + "-symbols.zip", os.path.basename(symbol_archive))

        install = os.path.join(self.folder, "Program Files", "Tolvane Test")
        with zipfile.ZipFile(archive) as release:
            release.extractall(install)
        program_folder = os.path.join(install, name)
        self.assertEqual(["LICENSE.txt", "README.txt", "Tolvane.exe", "TolvaneTest.exe"],
                         sorted(os.listdir(program_folder)))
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
        for shipped in ("TolvaneTest.exe", "Tolvane.exe"):
            sections = subprocess.run(["i686-w64-mingw32-objdump", "-h", os.path.join(program_folder, shipped)],
                                      stdout=subprocess.PIPE, text=True).stdout
            self.assertNotIn(".debug_", sections, shipped)

        status, crash = crashruns.crash_tolvanetest(program, os.path.join(self.folder, "user temp"))
        self.assertEqual(255, status)
        self.assertTrue(crashruns.close_reporter(), "the release's Tolvane did not show its window")

        store_folder = os.path.join(self.folder, "Downloaded Symbols")
        with zipfile.ZipFile(symbol_archive) as symbols:
            symbols.extractall(store_folder)
        # What a collector given the archive finds: every file with the shipped program's
        # identifiers, and no PDB to prefer to the symbol files.
        for shipped in ("TolvaneTest.exe", "Tolvane.exe"):
            debug_files_check.check_store(self, os.path.join(store_folder, name + "-symbols"),
                                          os.path.join(program_folder, shipped))
        self.assertEqual([], debug_files_check.pdb_files(store_folder))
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


if __name__ == "__main__":
    unittest.main()
