"""scripts/analyze-crash.sh on real x64 dumps: UnwindCrash64.exe stopped four frames deep
(prologs of every kind), in an epilog, at a prolog's start, in a leaf function without
unwind data (called from another function's last instruction, too) and after a call to
address 0. Each frame is named with function, file and line down to main, the
walk gives each frame the very registers that the platform's own unwinder gives, every
thread is walked, and each stop has its signature. Run in the x64 tree (BUILD_DIR is
build/x64)."""
import os
import shutil
import subprocess
import sys
import unittest

from analysis_output import analyze, backtraces, crashruns, frames, signature

sys.path.insert(0, os.path.join(crashruns.SOURCE_DIR, "scripts", "crashanalysis"))
import stackwalk64  # noqa: E402
import x64epilog  # noqa: E402
from builds import Builds  # noqa: E402
from deadline import Deadline  # noqa: E402
from minidump import AMD64, ModuleMap, read_minidump  # noqa: E402
from stackwalk import Images  # noqa: E402

STORE = os.path.join(crashruns.BUILD_DIR, "symbols")
PROGRAM = "UnwindCrash64.exe"
SOURCE = os.path.join(crashruns.SOURCE_DIR, "tests", "unwind64", "UnwindCrash64.cpp")
PLATFORM_COLUMNS = ["rip", "rsp", "rbx", "rbp", "rsi", "rdi", "r12", "r13", "r14", "r15"]
RUNTIME = [(PROGRAM, "__tmainCRTStartup", ""), (PROGRAM, "mainCRTStartup", "")]
MAIN_LINES = {"": "return (int)KeepRegisters(argc);", "stop": "g_depth = StopAway(argv[2]);"}
# Each stop: the program's argument, its frames above main (function, the text of the
# line, "" for the assembler routines, which have no lines), the signature's exception.
DEEP = [("StoreOne", "*target = 1;"), ("WriteToNull()", "StoreOne(g_target);"), ("FillLargeBuffer()", "WriteToNull();"),
        ("UseFramePointer(int)", "return FillLargeBuffer() + scratch[0];"),
        ("KeepRegisters(int)", "int r = UseFramePointer(g_depth);")]
STOPS = [
    ("", DEEP, "EXCEPTION_ACCESS_VIOLATION_WRITE"),
    ("epilog", [("StepIntoEpilog", ""), ("StopAway(char const*)", "StepIntoEpilog();")], "EXCEPTION_SINGLE_STEP"),
    ("prolog", [("PrologTarget", ""), ("StepIntoProlog", ""), ("StopAway(char const*)", "StepIntoProlog();")],
     "EXCEPTION_SINGLE_STEP"),
    ("leaf", [("WriteThroughLeaf", ""), ("StopAway(char const*)", "WriteThroughLeaf(g_target);")],
     "EXCEPTION_ACCESS_VIOLATION_WRITE"),
    ("call-at-end", [("WriteThroughLeaf", ""), ("CallAtTheEnd", ""), ("StopAway(char const*)", "CallAtTheEnd();")],
     "EXCEPTION_ACCESS_VIOLATION_WRITE"),
    ("null-call", [(None, ""), ("StopAway(char const*)", "((void (*)())(uintptr_t)g_target)();")],
     "EXCEPTION_ACCESS_VIOLATION_EXEC"),
    ("second-fault", DEEP + [("StopAway(char const*)", "return (int)KeepRegisters(1);")],
     "EXCEPTION_ACCESS_VIOLATION_WRITE"),
]


def source_line(text):
    with open(SOURCE) as stream:
        numbers = [i + 1 for i, line in enumerate(stream) if line.strip() == text]
    assert len(numbers) == 1, text
    return "UnwindCrash64.cpp:%d" % numbers[0]


def expected_frames(stop, above_main):
    rows = [(PROGRAM, name, source_line(text) if text else "") if name else ("?+0x0", "", "")
            for name, text in above_main]
    return rows + [(PROGRAM, "main", source_line(MAIN_LINES["stop" if stop else ""]))] + RUNTIME


def walked_registers(dump, store=STORE):
    """{register: value} of each frame of the faulting thread, as the analysis walks it."""
    minidump = read_minidump(dump)
    deadline = Deadline(60)
    modules = ModuleMap(minidump.modules)
    images = Images(modules, *Builds(store, minidump.modules, deadline).images())
    thread = next(thread for thread in minidump.threads if thread.thread_id == minidump.exception.thread_id)
    walk = stackwalk64.Walk(images, minidump.memory, thread.stack_start, thread.stack_end, deadline)
    return [registers for registers, _ in walk.unwind(minidump.exception.registers)]


class X64Analysis(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = crashruns.fresh_folder("analyze-x64")
        cls.runs = {}
        for stop, _, _ in STOPS:
            crash = os.path.join(cls.folder, stop or "deep")
            os.makedirs(crash)
            dump = os.path.join(crash, "Crash.dmp")
            result = subprocess.run(["bash", crashruns.WINE_RUN, crashruns.built(PROGRAM), crashruns.windows_path(dump)]
                                    + ([stop] if stop else []), env=crashruns.wine_environment(),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    text=True, timeout=crashruns.TIMEOUT)
            with open(dump + ".frames") as stream:
                platform = [dict(zip(PLATFORM_COLUMNS, (int(v, 16) for v in line.split()))) for line in stream]
            cls.runs[stop] = (result.returncode, dump, platform, analyze(["--all-threads", dump, STORE]))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_each_stop_is_read_as_an_x64_dump_and_analyzed(self):
        for stop, (status, dump, _, (analyzed, output, errors)) in self.runs.items():
            with self.subTest(stop=stop):
                self.assertEqual(3, status)
                self.assertEqual(AMD64, read_minidump(dump).architecture)
                self.assertEqual((0, ""), (analyzed, errors), output)

    def test_every_frame_is_named_with_function_file_and_line_down_to_main(self):
        for stop, above_main, _ in STOPS:
            with self.subTest(stop=stop):
                output = self.runs[stop][3][1]
                shown = frames(output)
                self.assertEqual(expected_frames(stop, above_main), shown[:len(above_main) + 3], output)
                # The runtime's start was called by the system, which the store does not hold.
                self.assertEqual("kernel32.dll", shown[len(above_main) + 3][0].split("+")[0], output)
                self.assertEqual(len(above_main) + 4, len(shown), output)
                # Every caller by the unwind rules (a leaf's and an epilog's included), none by the scan.
                self.assertEqual([], [row for row in backtraces(output)[0][1] if row[3]], output)

    def test_the_walk_gives_each_frame_the_registers_of_the_platforms_unwinder(self):
        for stop, (_, dump, platform, _) in self.runs.items():
            walked = walked_registers(dump)
            for number, expected in enumerate(platform):
                with self.subTest(stop=stop, frame=number):
                    self.assertEqual(dict((name, "%x" % value) for name, value in expected.items()),
                                     dict((name, "%x" % walked[number][name]) for name in PLATFORM_COLUMNS))

    def test_every_thread_is_walked_the_faulting_one_first(self):
        output = self.runs[""][3][1]
        titles = [title for title, _ in backtraces(output)]
        self.assertEqual(["Backtrace of the faulting thread:"], titles[:1])
        self.assertEqual(2, len(titles), output)
        parked = [row for row in backtraces(output)[1][1] if row[0] == PROGRAM]
        self.assertEqual([(PROGRAM, "ParkThread(void*)", source_line("Sleep(INFINITE);"), True)], parked, output)

    def test_a_second_fault_shows_the_filter_it_waits_in_then_its_own_faulting_frames(self):
        output = self.runs["second-fault"][3][1]
        second = [row for row in backtraces(output)[1][1] if row[0] == PROGRAM]
        self.assertEqual([(PROGRAM, "WriteDump(_EXCEPTION_POINTERS*)", True),
                          (PROGRAM, "FaultBesideMain()", False), (PROGRAM, "ParkThread(void*)", False)],
                         [(module, function, scanned) for module, function, _, scanned in second], output)
        self.assertEqual([source_line("*g_target = 2;"), source_line("FaultBesideMain();")],
                         [location for _, _, location, _ in second[1:]])

    def test_each_stop_has_its_signature(self):
        for stop, above_main, exception in STOPS:
            with self.subTest(stop=stop):
                ours = [name for name, text in above_main if text] + ["main"]
                first = next(text for _, text in above_main if text)
                parts = ["%s!%s" % (PROGRAM, name) for name in ours[:3]]
                parts[0] += " " + source_line(first)
                self.assertEqual(" | ".join([exception] + parts), signature(self.runs[stop][3][1]))


class EpilogForms(unittest.TestCase):
    """Each form of epilog that the platform's unwinder runs from the instruction pointer,
    and code that only looks like one: a function at 0x1000-0x1100."""

    def test_epilogs_are_told_by_their_code(self):
        rbx, rbp, rsi, r13, r14, r15 = 3, 5, 6, 13, 14, 15
        epilog = x64epilog.Epilog
        cases = [
            ("add imm8, pops, ret", "4883c4285e5bc3", 0, epilog((4, 0x28), [rsi, rbx])),
            ("add imm32, ret", "4881c400010000c3", 0, epilog((4, 0x100), [])),
            ("lea from the frame pointer", "488d65105b5dc3", rbp, epilog((rbp, 16), [rbx, rbp])),
            ("lea from a frame register above r8", "498d65f0415dc3", r13, epilog((r13, -16), [r13])),
            ("lea with a displacement of 32 bits", "488da500010000c3", rbp, epilog((rbp, 0x100), [])),
            ("pops of r8 and up, rep ret", "415f415ef3c3", 0, epilog(None, [r15, r14])),
            ("ret alone", "c3", 0, epilog(None, [])),
            ("a jump to another function", "5be900100000", 0, epilog(None, [rbx])),
            ("an indirect jump", "ff2500100000", 0, epilog(None, [])),
            ("lea without a frame register", "488d65105bc3", 0, None),
            ("lea from another register than the frame's", "488d65105bc3", rbx, None),
            ("a jump inside the function", "5beb02", 0, None),
            ("a long jump inside the function", "5be900000000", 0, None),
            ("an instruction between the pops and the ret", "4883c428905bc3", 0, None),
            ("pop rsp", "5cc3", 0, None),
            ("no epilog at all", "4889c8c3", 0, None),
            ("pops that run past what is looked at", "5b" * 60 + "c3", 0, None),
        ]
        for name, code, frame_register, expected in cases:
            with self.subTest(case=name):
                self.assertEqual(expected, x64epilog.epilog_at(bytes.fromhex(code), 0x1010, 0x1000, 0x1100,
                                                               frame_register))


if __name__ == "__main__":
    unittest.main()
