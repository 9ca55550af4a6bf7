"""The x64 TolvaneTest's five buttons, walked by Breakpad's processor: each crash ends
the program with -1, and minidump_stackwalk walks its dump with the store's symbol files,
naming every frame of ours with its function, file and line from the fault out to WinMain
and the message loop it came from. Run in the x64 tree (BUILD_DIR is build/x64)."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "crashruns"))
import codeview_fixture  # noqa: E402
import crashruns  # noqa: E402
from stackwalk_output import stackwalk  # noqa: E402

STORE = os.path.join(crashruns.BUILD_DIR, "symbols")
PROGRAM = "TolvaneTest64.exe"
BUTTONS = ["alt+w", "alt+r", "alt+c", "alt+i", "alt+z"]
INNER_OUTERMOST = "AfxWndProc(HWND__*, unsigned int, unsigned long long, long long)"
OUTER = ["AfxPumpMessage(tagMSG*, HWND__*)", "CDialog::RunModalLoop()", "CDialog::DoModal()",
         "CTolvaneTestApp::InitInstance()", "WinMain"]


class FiveButtons(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = crashruns.fresh_folder("tolvanetest64")
        cls.walks = {}
        for keys in BUTTONS:
            # No reporter beside it: none is started, and no window stays open.
            program = crashruns.copy_program(crashruns.built(PROGRAM), os.path.join(cls.folder, keys, "program"),
                                             reporter=None)
            status, crash = crashruns.crash_tolvanetest(program, os.path.join(cls.folder, keys, "tmp"), keys)
            cls.walks[keys] = (status, os.path.join(crash, "Crash.dmp"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_each_button_crash_is_walked_with_file_and_line_out_to_winmain(self):
        for keys in BUTTONS:
            with self.subTest(button=keys):
                status, dump = self.walks[keys]
                self.assertEqual(255, status)
                # As in the x86 tests: records the dump's writer left out are filled in.
                codeview_fixture.fill_codeview_records(dump, [crashruns.built(PROGRAM)])
                frames = stackwalk(dump, STORE)
                if keys == "alt+i":
                    # A call to address 0: the fault's frame lies in no module, and the
                    # return address it was called with leads on to the caller.
                    self.assertEqual(("", ""), frames[0][:2], frames)
                    frames = frames[1:]
                # From the fault to the window procedure that the platform called: every
                # frame ours, named by the unwind rules with its file and line.
                inner = next(i for i, frame in enumerate(frames) if frame[0] != PROGRAM)
                self.assertEqual("CauseCrash(int)", frames[0][1], frames)
                self.assertEqual(INNER_OUTERMOST, frames[inner - 1][1], frames)
                for frame in frames[:inner]:
                    self.assertRegex(frame[2], r"^\w+\.(cpp|h)$", frame)
                    self.assertRegex(frame[3], r"^\d+$", frame)
                # Past the platform's frames (which have no symbols here), the message
                # loop out to WinMain, in order, each with its file and line.
                named = {frame[1]: frame for frame in frames[inner:] if frame[0] == PROGRAM}
                functions = [frame[1] for frame in frames[inner:] if frame[0] == PROGRAM]
                for function in OUTER:
                    self.assertIn(function, named, frames)
                    self.assertRegex(named[function][2], r"^\w+\.(cpp|h)$", named[function])
                    self.assertRegex(named[function][3], r"^\d+$", named[function])
                self.assertEqual(OUTER, [f for f in functions if f in OUTER], frames)

if __name__ == "__main__":
    unittest.main()
