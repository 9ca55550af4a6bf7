"""The analysis of real crashes of TolvaneTest: the four frames of its crash chain in
order, each in its source file at a line inside the function, and the walk on through
the window procedure, the dialog's modal loop and InitInstance to WinMain, for each of
the five buttons (a call to address 0 among them); each button's crash has a signature
of its own. The same for the x64 TolvaneTest64.exe in the x64 tree (ANALYZE_PROGRAM
names it there)."""
import os
import shutil
import unittest

from analysis_output import body_lines, crashruns, frames, report_eip, signature

CHAIN = [
    ("CauseCrash(int)", "app/CauseCrash.cpp", "void CauseCrash(int nCode)"),
    ("CTolvaneTestDlg::CallCauseCrash(int)", "app/TolvaneTestDlg.cpp", "void CTolvaneTestDlg::CallCauseCrash("),
    ("CTolvaneTestDlg::RelayCrash(int)", "app/TolvaneTestDlg.cpp", "void CTolvaneTestDlg::RelayCrash("),
    ("CTolvaneTestDlg::OnCrashButton(unsigned int)", "app/TolvaneTestDlg.cpp",
     "void CTolvaneTestDlg::OnCrashButton("),
]


PROGRAM = os.environ.get("ANALYZE_PROGRAM", "TolvaneTest.exe")
X64 = PROGRAM == "TolvaneTest64.exe"
# How the crash was reached, outward from the button's handler, each with its line (the
# window procedure's parameters and WinMain's name at the architecture's width and
# naming).
REACHED_THROUGH = [
    "CCmdTarget::OnCmdMsg(unsigned int, int)",
    "AfxWndProc(HWND__*, unsigned int, %s)" % ("unsigned long long, long long" if X64 else "unsigned int, long"),
    "AfxPumpMessage(tagMSG*, HWND__*)",
    "CDialog::RunModalLoop()",
    "CDialog::DoModal()",
    "CTolvaneTestApp::InitInstance()",
    "WinMain" if X64 else "WinMain@16",
]
# The x64 tree has no recording stub: no reporter is started there.
REPORTER = {} if not X64 else {"reporter": None}
BUTTONS = ["alt+w", "alt+r", "alt+c", "alt+i", "alt+z"]


class TolvaneTestAnalysis(unittest.TestCase):
    def setUp(self):
        self.folder = crashruns.fresh_folder("analyze-app")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_each_button_crash_in_order_from_its_line_to_winmain(self):
        signatures = {}
        for keys in BUTTONS:
            with self.subTest(button=keys):
                program = crashruns.copy_program(crashruns.built(PROGRAM), "%s/%s/program" % (self.folder, keys),
                                                 **REPORTER)
                status, crash = crashruns.crash_tolvanetest(program, "%s/%s/tmp" % (self.folder, keys), keys)
                self.assertEqual(255, status)
                status, output, errors = crashruns.analyze(crash)
                self.assertEqual((0, ""), (status, errors))
                eip = report_eip(crash)
                self.assertIn("Exception: code 0x%s (" % ("c0000094" if keys == "alt+z" else "c0000005"), output)
                self.assertIn(" at address 0x%08x " % eip, output)
                shown = frames(output)
                # A call to address 0 faults outside every module: the chain starts one
                # frame further out.
                chain = shown[1:] if keys == "alt+i" else shown
                if keys == "alt+i":
                    self.assertEqual(("?+0x0", "", ""), shown[0])
                for i, (function, source, signature_text) in enumerate(CHAIN):
                    module, shown_function, location = chain[i]
                    self.assertEqual((PROGRAM, function), (module, shown_function))
                    first, last = body_lines(source, signature_text)
                    file_name, line = location.rsplit(":", 1)
                    self.assertEqual(source.rsplit("/", 1)[1], file_name)
                    self.assertTrue(first < int(line) <= last, "%s not in %d..%d" % (location, first, last))
                functions = [function for _, function, _ in chain]
                at = [functions.index(function) for function in REACHED_THROUGH]
                self.assertEqual(sorted(at), at, functions)
                for i in at:
                    self.assertEqual(PROGRAM, chain[i][0])
                    self.assertRegex(chain[i][2], r"^\w+\.cpp:\d+$")
                signatures[keys] = signature(output)
                self.assertIn(" | %s!CauseCrash(int) CauseCrash.cpp:" % PROGRAM, signatures[keys])
        self.assertEqual(len(BUTTONS), len(set(signatures.values())), signatures)


if __name__ == "__main__":
    unittest.main()
