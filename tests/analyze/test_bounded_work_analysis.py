"""The analysis bounds its work, whatever the dump and the store hold: memory in
proportion to the dump (module entries that all point at one long name, or into it at
many offsets), one build per module (two modules of one file name at different bases),
a broken image or debug file in the store as no build for its module alone, and the
one deadline for a walk that the dump makes long (a frame pointer chain through a whole
MiB of stack)."""
import glob
import os
import shutil
import struct
import sys
import time
import unittest

from analysis_output import analyze, crashruns, frames
from crafted_dumps import CraftedDump, identifier_bytes

sys.path.insert(0, os.path.join(crashruns.SOURCE_DIR, "scripts", "crashanalysis"))
import cfi  # noqa: E402
import peimage  # noqa: E402

PROMPT = {"ANALYZE_CRASH_TIMEOUT": "60"}
# Address space for the analysis and for lldb each: lldb takes about 100 MB of it here.
ADDRESS_SPACE = 512 << 20
STORE = os.path.join(crashruns.BUILD_DIR, "symbols")
FAULT = ("CrashHost.exe", "(anonymous namespace)::FaultWrite()")
# A module entry: base, size, checksum, time stamp, name.
BASE, SIZE, TIME_STAMP, NAME = 0, 8, 16, 20


def key_of(dump, index):
    return "%08X%x" % (dump.module_field(index, TIME_STAMP), dump.module_field(index, SIZE))


def entry(template, base=None, size=None, time_stamp=None, name_rva=None):
    changed = bytearray(template)
    for offset, fmt, value in ((BASE, "<Q", base), (SIZE, "<I", size), (TIME_STAMP, "<I", time_stamp),
                               (NAME, "<I", name_rva)):
        if value is not None:
            struct.pack_into(fmt, changed, offset, value)
    return bytes(changed)


def broken_image():
    """The first 258 bytes of a real image, its section count 0: headers that end before
    their data directories."""
    with open(crashruns.built("CrashHost.exe"), "rb") as image:
        data = bytearray(image.read(258))
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    struct.pack_into("<H", data, pe + 6, 0)
    return bytes(data)


class BoundedWork(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = crashruns.fresh_folder("analyze-bounded")
        status, crash = crashruns.crash_crash_host(cls.folder, "write")
        assert status == 255, status
        with open(os.path.join(crash, "Crash.dmp"), "rb") as dump:
            cls.dump = dump.read()
        cls.count = 0

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def crafted(self):
        return CraftedDump(self.dump)

    def place(self, content):
        type(self).count += 1
        folder = os.path.join(self.folder, "crash %d" % self.count)
        os.makedirs(folder)
        with open(os.path.join(folder, "Crash.dmp"), "wb") as dump:
            dump.write(content)
        return folder

    def entries(self, dump):
        return [dump.module_bytes(i) for i in range(len(dump.module_names()))]

    def assert_fault_named(self, status, output, errors):
        self.assertEqual((0, ""), (status, errors))
        self.assertIn(FAULT, [f[:2] for f in frames(output)])

    def test_module_entries_sharing_one_long_name_take_memory_in_proportion_to_the_dump(self):
        dump = self.crafted()
        name = ("C:\\" + "x" * 32764).encode("utf-16-le")
        name_rva = dump.append(struct.pack("<I", len(name)) + name)
        template = dump.module_bytes(dump.module_index("ntdll.dll"))
        # 40,000 pages of modules above the real ones, all of them named by the one name.
        shared = [entry(template, base=0x80000000 + 0x1000 * i, size=0x1000, name_rva=name_rva)
                  for i in range(40000)]
        dump.set_modules(self.entries(dump) + shared)
        self.assertGreater(len(dump.bytes()), 4 << 20)
        self.assert_fault_named(*analyze([self.place(dump.bytes())], PROMPT, address_space=ADDRESS_SPACE))

    def test_module_names_read_at_many_offsets_of_one_another_are_refused(self):
        dump = self.crafted()
        # Every word of the block reads as the length of a 60,000-byte name that the
        # block itself holds: 15,000 entries at 15,000 offsets would read 900 MB of names.
        block_rva = dump.append(struct.pack("<I", 60000) * 30000)
        template = dump.module_bytes(dump.module_index("ntdll.dll"))
        overlapping = [entry(template, base=0x80000000 + 0x1000 * i, size=0x1000, name_rva=block_rva + 4 * i)
                       for i in range(15000)]
        dump.set_modules(self.entries(dump) + overlapping)
        folder = self.place(dump.bytes())
        status, output, errors = analyze([folder], PROMPT, address_space=ADDRESS_SPACE)
        self.assertEqual((2, ""), (status, output))
        self.assertEqual("analyze-crash: %s cannot be analyzed: its module names overlap: together they are longer "
                         "than the dump.\n" % os.path.join(folder, "Crash.dmp"), errors)

    def test_two_modules_of_one_file_name_at_different_bases_each_get_their_own_build(self):
        dump = self.crafted()
        program = dump.module_bytes(0)
        # The same file name at another base, with another build's time stamp.
        other = entry(program, base=0x30000000, time_stamp=dump.module_field(0, TIME_STAMP) ^ 1)
        real_key = key_of(dump, 0)
        cases = [("after it", self.entries(dump) + [other], True), ("first", [other] + self.entries(dump), False)]
        for name, modules, program_found in cases:
            with self.subTest(other_build=name):
                crafted = self.crafted()
                crafted.set_modules(modules)
                status, output, errors = analyze([self.place(crafted.bytes())], PROMPT)
                self.assert_fault_named(status, output, errors)
                # Filed by time stamp and size, or by the CodeView identifier the dump carries.
                real_folders = [os.path.join(STORE, "CrashHost.exe", real_key)] + glob.glob(
                    os.path.join(STORE, "CrashHost.exe.debug", "*"))
                self.assertEqual(1, sum(output.count("\nSymbols: CrashHost.exe from %s\n" % folder)
                                        for folder in real_folders), output)
                if not program_found:
                    self.assertIn("No build in the symbol store %s matches CrashHost.exe (time stamp 0x%08x"
                                  % (STORE, crafted.module_field(0, TIME_STAMP)), output)

    def store_with(self, name, key, files):
        """A store holding the crash host's build and, for the module of that name and
        key, these files ({file name: content})."""
        type(self).count += 1
        store = os.path.join(self.folder, "store %d" % self.count)
        dump = self.crafted()
        program_key = key_of(dump, 0)
        shutil.copytree(os.path.join(STORE, "CrashHost.exe", program_key),
                        os.path.join(store, "CrashHost.exe", program_key))
        entry_folder = os.path.join(store, name, key)
        os.makedirs(entry_folder, exist_ok=True)
        for file_name, content in files.items():
            with open(os.path.join(entry_folder, file_name), "wb") as stored:
                stored.write(content)
        return store

    def test_a_broken_file_in_the_store_is_no_build_for_its_module_alone(self):
        dump = self.crafted()
        kernel32 = dump.module_index("kernel32.dll")
        kernel32_key = key_of(dump, kernel32)
        with open(crashruns.built("CrashHost.exe"), "rb") as image:
            readable_image = image.read()
        with_identifier = self.crafted()
        with_identifier.set_codeview(kernel32, *identifier_bytes("0123456789ABCDEF0123456789ABCDEF1"))
        cases = [
            ("a 258-byte image", self.dump, {"kernel32.dll": broken_image()}),
            ("a 258-byte image, the dump naming its identifier", with_identifier.bytes(),
             {"kernel32.dll": broken_image()}),
            ("a debug file that lldb can't read", self.dump,
             {"kernel32.dll": readable_image, "kernel32.dll.debug": broken_image()}),
        ]
        for name, content, files in cases:
            with self.subTest(kernel32=name):
                store = self.store_with("kernel32.dll", kernel32_key, files)
                status, output, errors = analyze([self.place(content), store], PROMPT)
                self.assert_fault_named(status, output, errors)
                self.assertNotIn("Symbols: kernel32.dll", output)
                self.assertIn("kernel32.dll+0x", output)

    def test_a_broken_image_of_the_program_says_so_and_shows_module_offsets(self):
        dump = self.crafted()
        key = key_of(dump, 0)
        type(self).count += 1
        store = os.path.join(self.folder, "store %d" % self.count)
        shutil.copytree(os.path.join(STORE, "CrashHost.exe", key), os.path.join(store, "CrashHost.exe", key))
        with open(os.path.join(store, "CrashHost.exe", key, "CrashHost.exe"), "wb") as image:
            image.write(broken_image())
        status, output, errors = analyze([self.place(self.dump), store], PROMPT)
        self.assertEqual((0, ""), (status, errors))
        self.assertIn("The symbol store's build of CrashHost.exe in %s cannot be read: its frames are shown as "
                      "module+offset.\n" % os.path.join(store, "CrashHost.exe", key), output)
        self.assertTrue(frames(output)[0][0].startswith("CrashHost.exe+0x"), frames(output)[0])

    def test_unwind_instructions_the_walk_does_not_know_leave_the_frame_to_the_scan(self):
        dump = self.crafted()
        key = key_of(dump, 0)
        type(self).count += 1
        store = os.path.join(self.folder, "store %d" % self.count)
        shutil.copytree(os.path.join(STORE, "CrashHost.exe", key), os.path.join(store, "CrashHost.exe", key))
        stored = os.path.join(store, "CrashHost.exe", key, "CrashHost.exe")
        with open(stored, "rb") as image:
            data = bytearray(image.read())
        # Each frame description's instructions become 0x3f, an opcode DWARF does not have.
        frame_info = cfi.FrameInfo(peimage.PeImage(bytes(data)))
        section = peimage.PeImage(bytes(data)).section(".eh_frame")
        file_offset = data.find(bytes(section.data[:64]))
        for _, _, _, (start, end) in frame_info.descriptions:
            data[file_offset + start:file_offset + end] = b"\x3f" * (end - start)
        with open(stored, "wb") as image:
            image.write(data)
        self.assert_fault_named(*analyze([self.place(self.dump), store], PROMPT))

    def test_the_deadline_holds_for_a_walk_through_a_mib_of_frame_pointers(self):
        dump = self.crafted()
        ntdll = dump.module_field(dump.module_index("ntdll.dll"), BASE, "<Q")
        stack = 0x30000000
        # Each frame's saved frame pointer names the next, 8 bytes up, with a return
        # address into ntdll beside it (varied, so that no frame repeats the one before).
        words = []
        for k, at in enumerate(range(stack, stack + (1 << 20), 8)):
            words += [at + 8, ntdll + 0x1000 + 16 * (k % 8)]
        dump.add_memory(stack, struct.pack("<%dI" % len(words), *words))
        dump.set_faulting_stack(stack, 1 << 20, 0)
        dump.set_fault_registers(eip=ntdll + 0x1000, esp=stack, ebp=stack)
        folder = self.place(dump.bytes())
        start = time.monotonic()
        status, output, errors = analyze([folder], {"ANALYZE_CRASH_TIMEOUT": "3"})
        self.assertLess(time.monotonic() - start, 13)
        self.assertEqual((2, ""), (status, output))
        self.assertEqual("analyze-crash: %s cannot be analyzed: the analysis took longer than 3 s.\n"
                         % os.path.join(folder, "Crash.dmp"), errors)


if __name__ == "__main__":
    unittest.main()
