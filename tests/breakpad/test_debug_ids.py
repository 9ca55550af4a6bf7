"""The store's debug files as a collector reads them (sentry-cli's offline check): each
carries the running program's debug and code identifiers, and no PDB that holds the
program's debug identifier but nothing a reader can use is left in the store or beside
the link."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "crashruns"))
import crashruns  # noqa: E402
import debug_files_check  # noqa: E402

STORE = os.path.join(crashruns.BUILD_DIR, "symbols")
STORED = ["TolvaneTest.exe", "Tolvane.exe", "CrashHost.exe", "PlainCrashHost.exe"]


class DebugIds(unittest.TestCase):
    def test_every_stored_file_carries_the_running_programs_identifiers(self):
        for program in STORED:
            with self.subTest(program=program):
                debug_files_check.check_store(self, STORE, crashruns.built(program))

    def test_the_check_tells_a_debug_file_of_another_size_from_the_program(self):
        # What a debug file straight from objcopy says: the unstripped link's size.
        image, files = debug_files_check.store_files(STORE, crashruns.built("TolvaneTest.exe"))
        folder = crashruns.fresh_folder("debug-ids")
        self.addCleanup(shutil.rmtree, folder)
        debug = os.path.join(folder, "TolvaneTest.exe.debug")
        shutil.copyfile(next(path for path in files if path.endswith(".debug")), debug)
        with open(debug, "r+b") as stream:
            header = stream.read(0x400)
            pe = int.from_bytes(header[0x3C:0x40], "little")
            stream.seek(pe + 24 + 56)
            stream.write((image.image_size + 0x1000).to_bytes(4, "little"))
        found = debug_files_check.check(debug)["variants"][0]["code_id"]
        self.assertNotEqual(debug_files_check.collector_ids(image)[1], found)

    def test_no_pdb_is_left_in_the_store_or_beside_the_stored_programs_links(self):
        self.assertEqual([], debug_files_check.pdb_files(STORE))
        stems = {program.rsplit(".", 1)[0].lower() + ".pdb" for program in STORED}
        beside = [path for path in debug_files_check.pdb_files(crashruns.BUILD_DIR, ("wineprefix", "symbols"))
                  if os.path.basename(path).lower() in stems]
        self.assertEqual([], beside)


if __name__ == "__main__":
    unittest.main()
