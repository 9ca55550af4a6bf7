"""x64 dumps and images from outside are data too: crafted from a real dump of
UnwindCrash64.exe and its stored image, with hostile counts, sizes and RVAs, a wrong or
missing processor architecture, stacks that would walk in a loop or out of range, 64-bit
addresses at the top of the address space, and unwind data that points out of the
image, chains without end or frees more than the stack holds. A damaged dump is one line
and exit code 2; everything else is analyzed, each step further up the stack than the
one before. Run in the x64 tree (BUILD_DIR is build/x64)."""
import os
import shutil
import struct
import subprocess
import time
import unittest

from analysis_output import analyze, backtraces, crashruns, frames
from crafted_dumps import MODULE_LIST_STREAM, SYSTEM_INFO_STREAM, CraftedDump, damaged_dumps
from test_x64_analysis import PLATFORM_COLUMNS, PROGRAM, STORE, walked_registers

import peimage  # noqa: E402  (on the path that test_x64_analysis sets)

PROMPT = {"ANALYZE_CRASH_TIMEOUT": "30"}
RUNTIME_FUNCTION_SIZE = 12
# An address far from anything that Wine maps, for stacks of the tests' own.
CRAFTED_STACK = 0x7FF000000000


def pe_layout(image):
    """({section name: (virtual address, size, file offset)}, file offset of the data directories)."""
    (pe,) = struct.unpack_from("<I", image, 0x3C)
    count = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    table = pe + 24 + optional_size
    sections = {}
    for i in range(count):
        name, size, rva, _, offset = struct.unpack_from("<8sIIII", image, table + 40 * i)
        sections[name.rstrip(b"\0").decode()] = (rva, size, offset)
    return sections, pe + 24 + 112


class X64HostileDumps(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = crashruns.fresh_folder("analyze-x64-hostile")
        dump = os.path.join(cls.folder, "real.dmp")
        subprocess.run(["bash", crashruns.WINE_RUN, crashruns.built(PROGRAM), crashruns.windows_path(dump)],
                       env=crashruns.wine_environment(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=crashruns.TIMEOUT)
        with open(dump, "rb") as stream:
            cls.dump = stream.read()
        with open(dump + ".frames") as stream:
            cls.platform = [dict(zip(PLATFORM_COLUMNS, (int(v, 16) for v in line.split()))) for line in stream]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def place(self, name, content):
        folder = os.path.join(self.folder, name)
        os.makedirs(folder)
        with open(os.path.join(folder, "Crash.dmp"), "wb") as stream:
            stream.write(content)
        return os.path.join(folder, "Crash.dmp")

    def assert_analyzed_rising(self, dump, store=STORE):
        """The analysis ends well in time with exit code 0, and each frame of its walk
        lies further up the stack than the one before; its output."""
        start = time.monotonic()
        status, output, errors = analyze([dump, store], PROMPT)
        self.assertLess(time.monotonic() - start, 20)
        self.assertEqual((0, ""), (status, errors), output)
        stack = [registers["rsp"] for registers in walked_registers(dump, store)]
        self.assertEqual([], [(lower, higher) for lower, higher in zip(stack, stack[1:]) if higher <= lower])
        return output

    def test_damaged_x64_dumps_give_one_line_and_exit_code_2(self):
        cases = damaged_dumps(self.dump, "x64")
        unknown = CraftedDump(self.dump)
        unknown.set_architecture(12)
        cases.append(("an architecture of neither kind", unknown.bytes(),
                      "its processor architecture 12 is neither x86 nor AMD64"))
        for name, content, reason in cases:
            with self.subTest(case=name):
                dump = self.place("damaged " + name, content)
                start = time.monotonic()
                status, output, errors = analyze([dump, STORE], PROMPT)
                self.assertLess(time.monotonic() - start, 20)
                self.assertEqual((2, ""), (status, output))
                self.assertEqual(1, len(errors.splitlines()), errors)
                self.assertTrue(errors.startswith("analyze-crash: %s cannot be analyzed: %s" % (dump, reason)), errors)

    def test_without_its_system_information_the_context_tells_an_x64_dump(self):
        crafted = CraftedDump(self.dump)
        directory_entry = crafted.streams()[SYSTEM_INFO_STREAM][0]
        crafted.put(directory_entry, 0xFFFF)  # a stream kind that nothing reads
        output = self.assert_analyzed_rising(self.place("no system information", crafted.bytes()))
        _, real_output, _ = analyze([self.place("real", self.dump), STORE], PROMPT)
        self.assertEqual(backtraces(real_output), backtraces(output))

    def test_an_x64_dump_called_x86_is_walked_as_x86_and_ends(self):
        crafted = CraftedDump(self.dump)
        crafted.set_architecture(0)
        status, output, errors = analyze([self.place("called x86", crafted.bytes()), STORE], PROMPT)
        self.assertEqual((0, ""), (status, errors), output)

    def test_hostile_stacks_end_and_each_step_rises(self):
        main_return = self.platform[4]["rip"]  # main's call of KeepRegisters, after a call
        top = 1 << 64

        def stack_of(name, words, start=CRAFTED_STACK, **registers):
            crafted = CraftedDump(self.dump)
            crafted.add_memory(start, struct.pack("<%dQ" % len(words), *words))
            crafted.set_faulting_stack(start, 8 * len(words), 0)
            crafted.set_fault_registers(**registers)
            return name, crafted.bytes()

        real = self.platform[0]
        # A fault's registers on the stack, as the exception dispatch keeps them, that
        # would lead back down the stack.
        downward = [0] * 512
        context = 256 // 8
        downward[context + 0x30 // 8] = 0x100003
        downward[context + 0x98 // 8], downward[context + 0xF8 // 8] = CRAFTED_STACK, main_return
        crafted = CraftedDump(self.dump)
        ntdll = crafted.module_field(crafted.module_index("ntdll.dll"), 0, "<Q")
        cases = [
            stack_of("a fault's registers leading down", downward, rip=ntdll + 0x1000, rsp=CRAFTED_STACK + 128),
            # Every frame of main returns to main again: a loop that only the stack's end ends.
            stack_of("one return address throughout", [main_return] * 8192, rip=main_return, rsp=CRAFTED_STACK),
            # A frame pointer below the stack pointer would send the walk back down.
            stack_of("frame pointer below the stack", [main_return] * 64, rip=self.platform[2]["rip"],
                     rsp=CRAFTED_STACK + 256, rbp=CRAFTED_STACK),
            stack_of("the stack at the top of the address space", [main_return] * 2, start=top - 16,
                     rip=real["rip"], rsp=top - 8),
            stack_of("stack pointer outside its stack", [main_return] * 16, rip=real["rip"], rsp=0x10),
            stack_of("no code at all", [0] * 16, rip=top - 1, rsp=CRAFTED_STACK),
        ]
        crafted = CraftedDump(self.dump)
        modules = crafted.stream_rva(MODULE_LIST_STREAM)
        (count,) = struct.unpack_from("<I", crafted.data, modules)
        for i in range(1, count):
            struct.pack_into("<QI", crafted.data, crafted.module_entry(i), top - 0x1000 * i, 0x10000)
        cases.append(("modules past the top of the address space", crafted.bytes()))
        for name, content in cases:
            with self.subTest(case=name):
                self.assert_analyzed_rising(self.place("stack " + name, content))

    def test_unwind_data_out_of_the_image_leaves_the_frames_to_the_scan(self):
        # The store keeps every build side by side: the one that ran is the built program's.
        key = peimage.load(crashruns.built(PROGRAM)).key
        with open(os.path.join(STORE, PROGRAM, key, PROGRAM), "rb") as stream:
            image = stream.read()
        sections, directories = pe_layout(image)
        pdata_rva, pdata_size, pdata = sections[".pdata"]
        xdata_rva, _, xdata = sections[".xdata"]

        def every_entry_at(unwind_rva, data):
            for at in range(pdata, pdata + pdata_size - RUNTIME_FUNCTION_SIZE + 1, RUNTIME_FUNCTION_SIZE):
                if struct.unpack_from("<I", data, at)[0]:
                    struct.pack_into("<I", data, at + 8, unwind_rva)
            return data

        out_of_image = every_entry_at(0x7FFFFFF0, bytearray(image))
        # One unwind info, chained to itself, for every function.
        chained = bytearray(image)
        chained[xdata:xdata + 16] = bytes([0x21, 0, 0, 0]) + struct.pack("<III", 0x1000, 0x2000, xdata_rva)
        chained = every_entry_at(xdata_rva, chained)
        # One that frees 4 GB, more than any stack.
        freeing = bytearray(image)
        freeing[xdata:xdata + 12] = bytes([1, 0, 3, 0, 0, 0x11]) + struct.pack("<I", 0xFFFFFFF0) + b"\0\0"
        freeing = every_entry_at(xdata_rva, freeing)
        directory = bytearray(image)
        struct.pack_into("<II", directory, directories + 8 * 3, 0x7FFFFFF0, 0xFFFFFFF0)
        cases = [("unwind info out of the image", bytes(out_of_image), True),
                 ("a chain without end", bytes(chained), True),
                 ("an allocation larger than the stack", bytes(freeing), True),
                 ("an exception directory out of the image", bytes(directory), False)]
        dump = self.place("unwind data", self.dump)
        for name, content, scanned in cases:
            with self.subTest(case=name):
                store = os.path.join(self.folder, "store " + name)
                shutil.copytree(STORE, store)
                with open(os.path.join(store, PROGRAM, key, PROGRAM), "wb") as stream:
                    stream.write(content)
                output = self.assert_analyzed_rising(dump, store)
                rows = backtraces(output)[0][1]
                self.assertEqual((PROGRAM, "StoreOne"), rows[0][:2], output)
                self.assertIn((PROGRAM, "main"), [row[:2] for row in rows], output)
                if scanned:
                    ours = [row for row in rows[2:] if row[0] == PROGRAM]
                    self.assertEqual([True] * len(ours), [row[3] for row in ours], output)
                self.assertTrue(frames(output))


if __name__ == "__main__":
    unittest.main()
