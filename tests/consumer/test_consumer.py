"""The crash library from another project: installed as a CMake package, found by a
separate project that links TolvaneCrash::crash (or crash_main) and nothing else, whose
programs crash under Wine with the report and dump the library writes."""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "crashruns"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "crashanalysis"))
import crashruns  # noqa: E402
import symbolstore  # noqa: E402
from minidump import module_at, read_minidump  # noqa: E402

TOOLCHAIN = os.path.join(crashruns.SOURCE_DIR, "cmake", "i686-w64-mingw32.cmake")

CASES = [
    # program, header line, handler line
    ("MyTool.exe", "MyTool caused an Access Violation (0xc0000005) ",
     "Exception handler called in MyTool - WinMain.", 0xC0000005),
    ("MyApp.exe", "MyApp caused an Integer Divide by Zero (0xc0000094) ",
     "Exception handler called in ExceptionAttacher - AfxWinMain.", 0xC0000094),
]


def run(arguments, **options):
    return subprocess.run(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, **options)


class Consumer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = crashruns.fresh_folder("consumer")
        cls.prefix = os.path.join(cls.folder, "TolvaneCrash")
        installed = run(["cmake", "--install", crashruns.BUILD_DIR, "--prefix", cls.prefix])
        assert installed.returncode == 0, installed.stdout
        cls.build = os.path.join(cls.folder, "build")
        cls.configured = run(["cmake", "-S", os.path.dirname(os.path.abspath(__file__)), "-B", cls.build,
                              "-DCMAKE_TOOLCHAIN_FILE=" + TOOLCHAIN, "-DCMAKE_PREFIX_PATH=" + cls.prefix])
        cls.built = run(["cmake", "--build", cls.build, "-j", "4"])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_the_package_holds_every_header_and_nothing_of_the_release(self):
        headers = sorted(os.listdir(os.path.join(self.prefix, "include", "TolvaneCrash")))
        for dir in ("crash", "seh", "afx"):
            for name in os.listdir(os.path.join(crashruns.SOURCE_DIR, dir)):
                if name.endswith(".h"):
                    self.assertIn(name, headers)
        self.assertFalse(os.path.exists(os.path.join(self.prefix, "TolvaneTest.exe")))

    def test_builds_against_the_installed_package_alone(self):
        self.assertEqual(0, self.configured.returncode, self.configured.stdout)
        self.assertEqual(0, self.built.returncode, self.built.stdout)
        # Nothing of the source tree but the toolchain file went into the build.
        with open(os.path.join(self.build, "CMakeFiles", "MyTool.dir", "flags.make")) as flags:
            self.assertNotIn(crashruns.SOURCE_DIR + "/crash", flags.read())

    def test_each_program_crashes_with_the_report_and_dump_of_the_library(self):
        self.assertEqual(0, self.built.returncode, self.built.stdout)
        for program, header, handler, code in CASES:
            with self.subTest(program=program):
                run_folder = os.path.join(self.folder, program + " run")
                copy = crashruns.copy_program(os.path.join(self.build, program), os.path.join(run_folder, "bin"))
                temp = os.path.join(run_folder, "tmp")
                self.assertEqual(255, crashruns.wait(crashruns.start(copy, "", temp)))
                crash = crashruns.crash_folder(temp)
                with open(os.path.join(crash, "ErrorLog.txt"), "rb") as report:
                    lines = report.read().decode("latin-1").split("\r\n")
                self.assertEqual(header, lines[0])
                self.assertRegex(lines[1], r"^in module %s at 0023:[0-9a-f]{8}\.$" % program.replace(".", r"\."))
                self.assertEqual(handler, lines[3])
                # The reporter beside the program was started with its name.
                self.assertTrue(crashruns.wait_for_file(os.path.join(run_folder, "bin", "Tolvane.exe.cmdline"),
                                                        ('"%s"\r\n' % program).encode()))

                dump = read_minidump(os.path.join(crash, "Crash.dmp"))
                self.assertEqual(code, dump.exception.code)
                faulting = module_at(dump.modules, dump.exception.address)
                self.assertEqual(program, faulting.name)
                self.assertEqual(symbolstore.read_image_key(copy),
                                 symbolstore.key_of(faulting.time_stamp, faulting.size))


if __name__ == "__main__":
    unittest.main()
