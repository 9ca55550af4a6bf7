"""The crash library from another project: installed as a CMake package into a folder
of the user's own, found by separate projects that link TolvaneCrash::crash (or
crash_main) and nothing else, whose programs crash under Wine with the report and dump
the library writes. One of them is the README's linking section itself: its
CMakeLists.txt and MyTool.cpp taken from the README and its commands run as written."""
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "crashruns"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "breakpad"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "crashanalysis"))
import codeview_fixture  # noqa: E402
import crashruns  # noqa: E402
import symbolstore  # noqa: E402
from minidump import module_at, read_minidump  # noqa: E402
from stackwalk_output import stackwalk  # noqa: E402

TOOLCHAIN = os.path.join(crashruns.SOURCE_DIR, "cmake", "i686-w64-mingw32.cmake")
README = os.path.join(crashruns.SOURCE_DIR, "README.md")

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


def linking_section():
    """The README's linking section: (code blocks by language, indented command lines)."""
    with open(README) as readme:
        text = readme.read()
    section = text.split("\n## Linking the crash library into another program\n", 1)[1].split("\n## ", 1)[0]
    blocks = dict(re.findall(r"^```(\w+)\n(.*?)^```$", section, re.MULTILINE | re.DOTALL))
    # A command continued on the next line ("\\" at its end) is one command.
    outside = re.sub(r"```.*?```", "", section, flags=re.DOTALL).replace("\\\n", " ")
    commands = re.findall(r"^    (\S.*)$", outside, re.MULTILINE)
    return blocks, commands


def command(commands, start):
    found = [line for line in commands if line.startswith(start)]
    assert len(found) == 1, (start, commands)
    return found[0]


class Consumer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = crashruns.fresh_folder("consumer")
        blocks, cls.commands = linking_section()
        # The README's install, as written: "build" is the build folder, $HOME the user's.
        home = os.path.join(cls.folder, "home")
        os.makedirs(home)
        os.symlink(crashruns.BUILD_DIR, os.path.join(cls.folder, "build"))
        environment = dict(os.environ, HOME=home)
        cls.installed = run(["bash", "-c", command(cls.commands, "cmake --install ")], cwd=cls.folder,
                            env=environment)
        assert cls.installed.returncode == 0, cls.installed.stdout
        cls.prefix = os.path.join(home, "tolvanecrash")
        # The README's project: its two files, configured and built by its commands.
        cls.readme_project = os.path.join(cls.folder, "MyTool")
        os.makedirs(cls.readme_project)
        for name, language in (("CMakeLists.txt", "cmake"), ("MyTool.cpp", "cpp")):
            with open(os.path.join(cls.readme_project, name), "w") as source:
                source.write(blocks[language])
        configure = command(cls.commands, "cmake -S . -B build ").replace("/path/to/TolvaneTest", crashruns.SOURCE_DIR)
        cls.configured = [run(["bash", "-c", configure], cwd=cls.readme_project, env=environment)]
        cls.built = [run(["bash", "-c", command(cls.commands, "cmake --build ")], cwd=cls.readme_project,
                         env=environment)]
        cls.readme_build = os.path.join(cls.readme_project, "build")
        # The framework program of tests/consumer/.
        cls.build = os.path.join(cls.folder, "build-app")
        cls.configured.append(run(["cmake", "-S", os.path.dirname(os.path.abspath(__file__)), "-B", cls.build,
                                   "-DCMAKE_TOOLCHAIN_FILE=" + TOOLCHAIN, "-DCMAKE_PREFIX_PATH=" + cls.prefix]))
        cls.built.append(run(["cmake", "--build", cls.build, "-j", "4"]))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def program_path(self, program):
        return os.path.join(self.readme_build if program == "MyTool.exe" else self.build, program)

    def test_the_package_holds_every_header_the_reporter_and_nothing_of_the_release(self):
        self.assertTrue(self.prefix.startswith(os.path.join(self.folder, "home") + os.sep))
        headers = sorted(os.listdir(os.path.join(self.prefix, "include", "TolvaneCrash")))
        wanted = []
        for dir in ("crash", "seh", "afx"):
            for _, _, names in os.walk(os.path.join(crashruns.SOURCE_DIR, dir)):
                wanted += [name for name in names if name.endswith(".h")]
        self.assertIn("CrashHandlers.h", wanted)
        for name in wanted:
            self.assertIn(name, headers)
        self.assertTrue(os.path.isfile(os.path.join(self.prefix, "bin", "Tolvane.exe")))
        self.assertFalse(os.path.exists(os.path.join(self.prefix, "bin", "TolvaneTest.exe")))
        self.assertFalse(os.path.exists(os.path.join(self.prefix, "TolvaneTest.exe")))

    def test_builds_against_the_installed_package_alone(self):
        for configured, built in zip(self.configured, self.built):
            self.assertEqual(0, configured.returncode, configured.stdout)
            self.assertEqual(0, built.returncode, built.stdout)
        # Nothing of the source tree but the toolchain file went into the build.
        with open(os.path.join(self.readme_build, "CMakeFiles", "MyTool.dir", "flags.make")) as flags:
            self.assertNotIn(crashruns.SOURCE_DIR + "/crash", flags.read())

    def test_the_readmes_link_line_names_every_library_the_program_needs(self):
        libraries = command(self.commands, "-l").split()
        by_hand = os.path.join(self.folder, "by hand")
        os.makedirs(by_hand)
        linked = run(["i686-w64-mingw32-g++-posix", "-std=c++17", "-static", "-mwindows",
                      "-I" + os.path.join(self.prefix, "include", "TolvaneCrash"),
                      os.path.join(self.readme_project, "MyTool.cpp"), "-L" + os.path.join(self.prefix, "lib")]
                     + libraries + ["-o", os.path.join(by_hand, "MyTool.exe")])
        self.assertEqual(0, linked.returncode, linked.stdout)

    def test_each_program_crashes_with_the_report_and_dump_of_the_library(self):
        for program, header, handler, code in CASES:
            with self.subTest(program=program):
                built = self.program_path(program)
                # The package's reporter was put beside the program.
                with open(os.path.join(os.path.dirname(built), "Tolvane.exe"), "rb") as beside, \
                        open(os.path.join(self.prefix, "bin", "Tolvane.exe"), "rb") as packaged:
                    self.assertEqual(packaged.read(), beside.read())
                run_folder = os.path.join(self.folder, program + " run")
                copy = crashruns.copy_program(built, os.path.join(run_folder, "bin"))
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

    def test_the_one_call_gives_the_store_entries_and_symbols_breakpad_walks_with(self):
        for program, first in (("MyTool.exe", ("RunMyTool()", "MyTool.cpp")),
                               ("MyApp.exe", ("CMyApp::InitInstance()", "MyApp.cpp"))):
            with self.subTest(program=program):
                built = self.program_path(program)
                store = os.path.join(os.path.dirname(built), "symbols")
                image = symbolstore.read_image(built)
                stem = program[:-4]
                self.assertEqual(stem + ".pdb", image.debug_file)
                self.assertTrue(os.path.isfile(os.path.join(store, program, image.key, program + ".debug")))
                self.assertTrue(os.path.isfile(os.path.join(store, stem + ".pdb", image.identifier, stem + ".sym")))
                run_folder = os.path.join(self.folder, program + " walk")
                copy = crashruns.copy_program(built, os.path.join(run_folder, "bin"))
                temp = os.path.join(run_folder, "tmp")
                self.assertEqual(255, crashruns.wait(crashruns.start(copy, "", temp)))
                dump = os.path.join(crashruns.crash_folder(temp), "Crash.dmp")
                # Fixture step while the dump's writer leaves the records out (Wine's dbghelp).
                codeview_fixture.fill_codeview_records(dump, [copy])
                walked = stackwalk(dump, store)
                self.assertEqual((program,) + first, walked[0][:3])
                self.assertRegex(walked[0][3], r"^\d+$")
                self.assertIn("WinMain@16", [frame[1] for frame in walked if frame[0] == program])


if __name__ == "__main__":
    unittest.main()
