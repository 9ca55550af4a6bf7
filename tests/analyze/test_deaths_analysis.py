"""The analysis of every way of dying that the death tests cover, from real crashes of
the crash hosts: the faulting thread's backtrace reaches the thread's start, every
frame of our code has its source line, a stack overflow's recursion comes as one frame
and a count, and each crash has a signature of its own that another run of the same
crash repeats. With --all-threads every thread of the dump is shown, the faulting one
first."""
import os
import re
import shutil
import struct
import unittest

from analysis_output import analyze, backtraces, crashruns, frames, signature

# Frames of our modules that have no source line: the fault instructions (assembler),
# and the runtime libraries linked in without debug information (C runtime start,
# libstdc++'s terminate and throw, winpthreads' thread start).
NO_LINE = re.compile(r"^(\w+ThroughPointer(Fault)?|DivideOneBy(Fault)?|main|__tmainCRTStartup|std::terminate\(\)|"
                     r"__cxxabiv1::__terminate\(.*\)|__cxa_\w+|__gxx_personality_v0|pthread_create_wrapper)$")

MAIN = "WinMain@16"
# (host, command line, the function the thread starts in, a function of the death itself)
DEATHS = [
    ("CrashHost", "write", MAIN, "(anonymous namespace)::FaultWrite()"),
    ("CrashHost", "read", MAIN, "(anonymous namespace)::FaultRead()"),
    ("CrashHost", "call", MAIN, "(anonymous namespace)::FaultCall()"),
    ("CrashHost", "divide", MAIN, "(anonymous namespace)::FaultDivide()"),
    ("CrashHost", "cpp", MAIN, "(anonymous namespace)::FaultCpp()"),
    ("CrashHost", "unknown", MAIN, "(anonymous namespace)::FaultUnknown()"),
    ("CrashHost", "thread", "(anonymous namespace)::WriteThroughNullInThread(void*)", None),
    ("CrashHost", "beginthreadex", "(anonymous namespace)::WriteThroughNullInBeginThread(void*)",
     "WriteThroughNullInThread"),
    ("CrashHost", "throw", MAIN, "DieOfUncaughtException()"),
    ("CrashHost", "throwint", MAIN, "DieOfUncaughtInt()"),
    ("CrashHost", "stdthread", "std::thread::_State_impl<", "operator()"),
    ("CrashHost", "abort", MAIN, "DieOfAbort()"),
    ("CrashHost", "terminate", MAIN, "DieOfTerminate()"),
    ("CrashHost", "purevirtual", MAIN, "DieOfPureVirtualCall()"),
    ("CrashHost", "overflow", MAIN, "(anonymous namespace)::Recurse(int)"),
    # The library's own dump, written in place of a platform dump that never ends.
    ("CrashHost", "dumphang", MAIN, "FaultWithDumpHanging()"),
    ("PlainCrashHost", "", MAIN, "RunTool"),
    ("PlainCrashHost", "thread", "(anonymous namespace)::WriteThroughNullInThread(void*)", None),
    ("PlainCrashHost", "throw", MAIN, "DieOfUncaughtException()"),
    ("PlainCrashHost", "abort", MAIN, "DieOfAbort()"),
    ("PlainCrashHost", "overflow", MAIN, "(anonymous namespace)::Recurse(int)"),
]

# One crash at three depths of a recursion.
RECURSIONS = [("CrashHost", "recurse depth=%d" % depth) for depth in (1, 2, 5)]
RECURSION = "(anonymous namespace)::RecurseThenWrite(int)"


def crash_all(folder, runs):
    """Crashes a copy of each host per run, all at once; {run: crash folder}."""
    started = {}
    for run in runs:
        host, fault = run[:2]
        place = os.path.join(folder, "%s-%s-%d" % (host, fault or "plain", len(started)))
        program = crashruns.copy_program(crashruns.built(host + ".exe"), os.path.join(place, "program"))
        started[run] = (crashruns.start(program, fault, os.path.join(place, "tmp")), place)
    crashes = {}
    for run, (process, place) in started.items():
        status = crashruns.wait(process)
        assert status == 255, "%s ended with %d" % (run, status)
        crashes[run] = crashruns.crash_folder(os.path.join(place, "tmp"))
    return crashes


def dump_thread_ids(crash):
    with open(os.path.join(crash, "Crash.dmp"), "rb") as dump:
        data = dump.read()
    count, directory = struct.unpack_from("<II", data, 8)
    for i in range(count):
        kind, _, rva = struct.unpack_from("<III", data, directory + 12 * i)
        if kind == 3:
            (threads,) = struct.unpack_from("<I", data, rva)
            return [struct.unpack_from("<I", data, rva + 4 + 48 * n)[0] for n in range(threads)]
    raise AssertionError("no thread list")


class DeathsAnalysis(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = crashruns.fresh_folder("analyze-deaths")
        # The first death again, from a copy of the program in another folder: the same
        # crash on another machine.
        cls.again = ("CrashHost", "write", "again")
        cls.crashes = crash_all(cls.folder, DEATHS + [cls.again, ("CrashHost", "concurrent")] + RECURSIONS)
        cls.outputs = {}
        for death, crash in cls.crashes.items():
            status, output, errors = crashruns.analyze(crash)
            assert (status, errors) == (0, ""), (death, status, errors)
            cls.outputs[death] = output

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_each_backtrace_reaches_the_thread_start_with_every_frame_of_ours_named_by_its_line(self):
        for death in DEATHS:
            host, fault, start, own = death
            with self.subTest(host=host, fault=fault):
                shown = frames(self.outputs[death])
                functions = [function for _, function, _ in shown]
                # The walk ends where Wine starts every thread, below the start routine.
                self.assertTrue(shown[-1][0].startswith("ntdll.dll+0x"), shown[-1])
                starts = [i for i, function in enumerate(functions) if function.startswith(start)]
                self.assertTrue(starts, "%s not in %s" % (start, functions))
                if own:
                    self.assertIn(own, functions)
                    self.assertLess(functions.index(own), starts[-1])
                for module, function, location in shown:
                    if module == host + ".exe" and not location:
                        self.assertRegex(function, NO_LINE)

    def test_a_stack_overflow_shows_its_recursion_once_with_the_count_of_its_repeats(self):
        for death in DEATHS:
            if death[1] != "overflow":
                continue
            with self.subTest(host=death[0]):
                output = self.outputs[death]
                shown = frames(output)
                self.assertEqual(["(anonymous namespace)::Recurse(int)"] * 2, [f for _, f, _ in shown[:2]])
                self.assertNotEqual("(anonymous namespace)::Recurse(int)", shown[2][1])
                repeats = re.search(r"^       \.\.\. the frame above (\d+) times more \(#2 to #(\d+)\)$", output,
                                    re.MULTILINE)
                self.assertIsNotNone(repeats, output[:2000])
                # Frames of 512 bytes and more in a stack of 1 MiB.
                self.assertGreater(int(repeats.group(1)), 1000)
                self.assertEqual(int(repeats.group(1)) + 1, int(repeats.group(2)))
                self.assertIn("\n  #%d " % (int(repeats.group(2)) + 1), output)

    def test_each_crash_has_a_signature_of_its_own_and_the_same_crash_the_same(self):
        signatures = dict((death, signature(self.outputs[death])) for death in DEATHS)
        for death, text in signatures.items():
            with self.subTest(host=death[0], fault=death[1]):
                parts = text.split(" | ")
                self.assertGreaterEqual(len(parts), 2, text)
                for part in parts[1:]:
                    self.assertTrue(part.startswith(death[0] + ".exe!"), text)
                    self.assertNotRegex(part, r"0x[0-9a-f]|\+")
                # The crash handlers' own frames are never the crash's.
                self.assertNotIn("RaiseAndReport", text)
                self.assertNotIn("OnTerminate", text)
        self.assertEqual(len(DEATHS), len(set(signatures.values())), signatures)
        self.assertEqual(signatures[DEATHS[0]], signature(self.outputs[self.again]))
        self.assertTrue(self.outputs[self.again].startswith("Signature: EXCEPTION_ACCESS_VIOLATION_WRITE | "
                                                            "CrashHost.exe!(anonymous namespace)::FaultWrite() "
                                                            "CrashHost.cpp:"))

    def test_a_recursion_counts_once_in_the_signature_whatever_its_depth(self):
        outputs = [self.outputs[run] for run in RECURSIONS]
        depths = [[function for _, function, _ in frames(output)].count(RECURSION) for output in outputs]
        self.assertEqual([1, 2, 5], depths)
        signatures = [signature(output) for output in outputs]
        self.assertEqual(1, len(set(signatures)), signatures)
        parts = signatures[0].split(" | ")
        self.assertEqual(4, len(parts), signatures[0])
        self.assertTrue(parts[1].startswith("CrashHost.exe!" + RECURSION + " CrashHost.cpp:"), parts[1])
        self.assertNotIn(RECURSION, " | ".join(parts[2:]))

    def test_all_threads_shows_every_thread_of_the_dump_once_the_faulting_one_first(self):
        crash = self.crashes[("CrashHost", "concurrent")]
        status, output, errors = analyze(["--all-threads", crash])
        self.assertEqual((0, ""), (status, errors))
        self.assertEqual(signature(self.outputs[("CrashHost", "concurrent")]), signature(output))
        shown = backtraces(output)
        self.assertEqual("Backtrace of the faulting thread:", shown[0][0])
        self.assertEqual(frames(self.outputs[("CrashHost", "concurrent")]), [row[:3] for row in shown[0][1]])
        faulting = int(re.search(r"^Exception: .*, thread (\d+)$", output, re.MULTILINE).group(1))
        others = [int(re.match(r"Backtrace of thread (\d+):$", title).group(1)) for title, _ in shown[1:]]
        self.assertEqual(sorted(dump_thread_ids(crash)), sorted([faulting] + others))
        # The crash path's own threads (the writer, the watch) are left out of the dump; the
        # second faulting thread waits in the crash handlers, called by the system's exception
        # dispatch over its own faulting frames; each thread ends where Wine starts threads.
        functions = [[function for _, function, _, _ in rows] for _, rows in shown]
        self.assertFalse(any("(anonymous namespace)::RunWriterThread(void*)" in names for names in functions))
        second = [names for names in functions[1:] if "(anonymous namespace)::SecondFault(void*)" in names]
        self.assertEqual(1, len(second), functions)
        handler, fault = second[0].index("EndProcessIfReported(int)"), second[0].index("WriteThroughPointerFault")
        self.assertEqual(fault + 1, second[0].index("(anonymous namespace)::SecondFault(void*)"))
        self.assertLess(handler, fault)
        for title, rows in shown:
            with self.subTest(thread=title):
                self.assertTrue(rows[-1][0].startswith("ntdll.dll+0x"), rows[-1])


if __name__ == "__main__":
    unittest.main()
