"""The crash library from another project: installed as a CMake package into a folder
of the user's own, found by separate projects that link TolvaneCrash::crash (or
crash_main) and nothing else, whose programs crash under Wine with the report and dump
the library writes. One of them is the README's linking section itself: its
CMakeLists.txt and MyTool.cpp taken from the README and its commands run as written.
Each is built for x86 and for x64 from the one package (the x64 programs run on the
x64 tree's 64-bit prefix)."""
import os
import re
import shutil
import struct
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

README = os.path.join(crashruns.SOURCE_DIR, "README.md")
X86_TOOLCHAIN = "i686-w64-mingw32.cmake"


class Arch:
    def __init__(self, name, toolchain, compiler, libraries, machine, module, location, winmain):
        self.name = name
        self.toolchain = toolchain  # the file name in cmake/
        self.compiler = compiler
        self.libraries = libraries  # the package's folder of this architecture's libraries
        self.machine = machine  # of the programs' PE header
        self.module = module  # the symbol file's MODULE architecture
        self.location = location  # the fault line's "at SELECTOR:ADDRESS."
        self.winmain = winmain  # WinMain's name in Breakpad's frames


ARCHES = [
    Arch("x86", X86_TOOLCHAIN, "i686-w64-mingw32-g++-posix", "lib", 0x14C, "x86", r"0023:[0-9a-f]{8}", "WinMain@16"),
    Arch("x64", "x86_64-w64-mingw32.cmake", "x86_64-w64-mingw32-g++-posix", os.path.join("lib", "x64"), 0x8664,
         "x86_64", r"0033:[0-9a-f]{16}", "WinMain"),
]

CASES = [
    # program, header line, handler line
    ("MyTool.exe", "MyTool caused an Access Violation (0xc0000005) ",
     "Exception handler called in MyTool - WinMain.", 0xC0000005),
    ("MyApp.exe", "MyApp caused an Integer Divide by Zero (0xc0000094) ",
     "Exception handler called in ExceptionAttacher - AfxWinMain.", 0xC0000094),
]


def pe_machine(path):
    with open(path, "rb") as image:
        data = image.read(4096)
    (header,) = struct.unpack_from("<I", data, 60)
    return struct.unpack_from("<H", data, header + 4)[0]


def run(arguments, **options):
    return subprocess.run(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, **options)


def linking_section_text():
    with open(README) as readme:
        return readme.read().split("\n## Linking the crash library into another program\n", 1)[1].split("\n## ", 1)[0]


def linking_section():
    """The README's linking section: (code blocks by language, indented command lines)."""
    section = linking_section_text()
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
        cls.x64_prefix = crashruns.prepare_x64_prefix()
        configure = command(cls.commands, "cmake -S . -B build ").replace("/path/to/TolvaneTest", crashruns.SOURCE_DIR)
        cls.readme_projects = {}
        cls.builds = {}
        cls.configured = []
        cls.built = []
        for arch in ARCHES:
            # The README's project: its two files, configured and built by its commands,
            # with the toolchain file of the architecture.
            project = os.path.join(cls.folder, "MyTool-" + arch.name)
            os.makedirs(project)
            for name, language in (("CMakeLists.txt", "cmake"), ("MyTool.cpp", "cpp")):
                with open(os.path.join(project, name), "w") as source:
                    source.write(blocks[language])
            cls.readme_projects[arch.name] = project
            cls.configured.append(run(["bash", "-c", configure.replace(X86_TOOLCHAIN, arch.toolchain)], cwd=project,
                                      env=environment))
            cls.built.append(run(["bash", "-c", command(cls.commands, "cmake --build ")], cwd=project,
                                 env=environment))
            # The framework program of tests/consumer/.
            build = os.path.join(cls.folder, "build-app-" + arch.name)
            cls.builds[arch.name] = build
            cls.configured.append(run(["cmake", "-S", os.path.dirname(os.path.abspath(__file__)), "-B", build,
                                       "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(crashruns.SOURCE_DIR, "cmake",
                                                                                arch.toolchain),
                                       "-DCMAKE_PREFIX_PATH=" + cls.prefix]))
            cls.built.append(run(["cmake", "--build", build, "-j", "4"]))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def program_path(self, arch, program):
        if program == "MyTool.exe":
            return os.path.join(self.readme_projects[arch.name], "build", program)
        return os.path.join(self.builds[arch.name], program)

    def run_to_crash(self, arch, program, tag):
        """Crashes a copy of the built program beside a recording stub as its reporter;
        returns (the copy, the crash folder)."""
        run_folder = os.path.join(self.folder, "%s %s %s" % (program, arch.name, tag))
        copy = crashruns.copy_program(self.program_path(arch, program), os.path.join(run_folder, "bin"))
        temp = os.path.join(run_folder, "tmp")
        prefix = self.x64_prefix if arch.name == "x64" else None
        self.assertEqual(255, crashruns.wait(crashruns.start(copy, "", temp, prefix)))
        return copy, crashruns.crash_folder(temp)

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
        # One reporter for both: the 32-bit one.
        reporter = os.path.join(self.prefix, "bin", "Tolvane.exe")
        self.assertEqual(0x14C, pe_machine(reporter))
        self.assertFalse(os.path.exists(os.path.join(self.prefix, "bin", "TolvaneTest.exe")))
        self.assertFalse(os.path.exists(os.path.join(self.prefix, "TolvaneTest.exe")))
        self.assertFalse(os.path.exists(os.path.join(self.prefix, "TolvaneTest64.exe")))
        # Each architecture's libraries in their own folder.
        for arch, format in (("lib", "pe-i386"), (os.path.join("lib", "x64"), "pe-x86-64")):
            for library in ("libcrash.a", "libcrash_main.a", "libseh.a", "libafx.a"):
                described = run(["x86_64-w64-mingw32-objdump", "-f", os.path.join(self.prefix, arch, library)]).stdout
                self.assertIn("file format " + format, described, library)

    def test_builds_against_the_installed_package_alone_for_each_architecture(self):
        for configured, built in zip(self.configured, self.built):
            self.assertEqual(0, configured.returncode, configured.stdout)
            self.assertEqual(0, built.returncode, built.stdout)
        for arch in ARCHES:
            with self.subTest(arch=arch.name):
                for program in ("MyTool.exe", "MyApp.exe"):
                    self.assertEqual(arch.machine, pe_machine(self.program_path(arch, program)), program)
                # Nothing of the source tree but the toolchain file went into the build.
                with open(os.path.join(self.readme_projects[arch.name], "build", "CMakeFiles", "MyTool.dir",
                                       "flags.make")) as flags:
                    self.assertNotIn(crashruns.SOURCE_DIR + "/crash", flags.read())
        # The README names the x64 toolchain file, as the x64 builds above take it.
        self.assertIn("cmake/x86_64-w64-mingw32.cmake", linking_section_text())

    def test_a_package_without_the_x64_libraries_says_so_to_an_x64_consumer(self):
        partial = os.path.join(self.folder, "x86 only")
        shutil.copytree(self.prefix, partial, symlinks=True)
        shutil.rmtree(os.path.join(partial, "lib", "x64"))
        os.remove(os.path.join(partial, "lib", "cmake", "TolvaneCrash", "TolvaneCrashTargets-x64.cmake"))
        for arch in ARCHES:
            with self.subTest(arch=arch.name):
                configured = run(["cmake", "-S", os.path.dirname(os.path.abspath(__file__)), "-B",
                                  os.path.join(self.folder, "partial-" + arch.name),
                                  "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(crashruns.SOURCE_DIR, "cmake",
                                                                           arch.toolchain),
                                  "-DCMAKE_PREFIX_PATH=" + partial])
                if arch.name == "x86":
                    self.assertEqual(0, configured.returncode, configured.stdout)
                else:
                    self.assertNotEqual(0, configured.returncode)
                    self.assertIn("this package holds no x64 libraries", configured.stdout)

    def test_the_readmes_link_line_names_every_library_the_program_needs(self):
        libraries = command(self.commands, "-l").split()
        for arch in ARCHES:
            with self.subTest(arch=arch.name):
                by_hand = os.path.join(self.folder, "by hand " + arch.name)
                os.makedirs(by_hand)
                linked = run([arch.compiler, "-std=c++17", "-static", "-mwindows",
                              "-I" + os.path.join(self.prefix, "include", "TolvaneCrash"),
                              os.path.join(self.readme_projects[arch.name], "MyTool.cpp"),
                              "-L" + os.path.join(self.prefix, arch.libraries)]
                             + libraries + ["-o", os.path.join(by_hand, "MyTool.exe")])
                self.assertEqual(0, linked.returncode, linked.stdout)
                self.assertEqual(arch.machine, pe_machine(os.path.join(by_hand, "MyTool.exe")))

    def test_each_program_crashes_with_the_report_and_dump_of_the_library(self):
        for arch in ARCHES:
            for program, header, handler, code in CASES:
                with self.subTest(arch=arch.name, program=program):
                    built = self.program_path(arch, program)
                    # The package's reporter was put beside the program.
                    with open(os.path.join(os.path.dirname(built), "Tolvane.exe"), "rb") as beside, \
                            open(os.path.join(self.prefix, "bin", "Tolvane.exe"), "rb") as packaged:
                        self.assertEqual(packaged.read(), beside.read())
                    copy, crash = self.run_to_crash(arch, program, "run")
                    with open(os.path.join(crash, "ErrorLog.txt"), "rb") as report:
                        lines = report.read().decode("latin-1").split("\r\n")
                    self.assertEqual(header, lines[0])
                    self.assertRegex(lines[1], r"^in module %s at %s\.$" % (program.replace(".", r"\."),
                                                                             arch.location))
                    self.assertEqual(handler, lines[3])
                    # The reporter beside the program was started with its name.
                    self.assertTrue(crashruns.wait_for_file(os.path.join(os.path.dirname(copy), "Tolvane.exe.cmdline"),
                                                            ('"%s"\r\n' % program).encode()))

                    dump = read_minidump(os.path.join(crash, "Crash.dmp"))
                    self.assertEqual(code, dump.exception.code)
                    faulting = module_at(dump.modules, dump.exception.address)
                    self.assertEqual(program, faulting.name)
                    self.assertEqual(symbolstore.read_image_key(copy),
                                     symbolstore.key_of(faulting.time_stamp, faulting.size))

    def test_the_one_call_gives_the_store_entries_and_symbols_breakpad_walks_with(self):
        for arch in ARCHES:
            for program, first in (("MyTool.exe", ("RunMyTool()", "MyTool.cpp")),
                                   ("MyApp.exe", ("CMyApp::InitInstance()", "MyApp.cpp"))):
                with self.subTest(arch=arch.name, program=program):
                    built = self.program_path(arch, program)
                    store = os.path.join(os.path.dirname(built), "symbols")
                    image = symbolstore.read_image(built)
                    stem = program[:-4]
                    self.assertEqual(stem + ".pdb", image.debug_file)
                    self.assertTrue(os.path.isfile(os.path.join(store, program, image.key, program + ".debug")))
                    sym = os.path.join(store, stem + ".pdb", image.identifier, stem + ".sym")
                    with open(sym) as symbols:
                        self.assertTrue(symbols.readline().startswith("MODULE windows %s " % arch.module), sym)
                    copy, crash = self.run_to_crash(arch, program, "walk")
                    dump = os.path.join(crash, "Crash.dmp")
                    # Fixture step while the dump's writer leaves the records out (Wine's dbghelp).
                    codeview_fixture.fill_codeview_records(dump, [copy])
                    walked = stackwalk(dump, store)
                    self.assertEqual((program,) + first, walked[0][:3])
                    self.assertRegex(walked[0][3], r"^\d+$")
                    self.assertIn(arch.winmain, [frame[1] for frame in walked if frame[0] == program])

if __name__ == "__main__":
    unittest.main()
