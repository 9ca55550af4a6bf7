"""The analysis of a real crash of TolvaneTest (Alt+W): the four frames of its crash
chain in order, each in its source file at a line inside the function."""
import shutil
import unittest

from analysis_output import body_lines, crashruns, frames, report_eip

CHAIN = [
    ("CauseCrash(int)", "app/CauseCrash.cpp", "void CauseCrash(int nCode)"),
    ("CTolvaneTestDlg::CallCauseCrash(int)", "app/TolvaneTestDlg.cpp", "void CTolvaneTestDlg::CallCauseCrash("),
    ("CTolvaneTestDlg::RelayCrash(int)", "app/TolvaneTestDlg.cpp", "void CTolvaneTestDlg::RelayCrash("),
    ("CTolvaneTestDlg::OnCrashButton(unsigned int)", "app/TolvaneTestDlg.cpp",
     "void CTolvaneTestDlg::OnCrashButton("),
]


class TolvaneTestAnalysis(unittest.TestCase):
    def setUp(self):
        self.folder = crashruns.fresh_folder("analyze-app")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_the_crash_chain_in_order_with_lines_inside_each_function(self):
        program = crashruns.copy_program(crashruns.built("TolvaneTest.exe"), self.folder + "/program")
        status, crash = crashruns.crash_tolvanetest(program, self.folder + "/tmp")
        self.assertEqual(255, status)
        status, output, errors = crashruns.analyze(crash)
        self.assertEqual((0, ""), (status, errors))
        eip = report_eip(crash)
        self.assertIn("Exception: code 0xc0000005 at address 0x%08x" % eip, output)
        shown = frames(output)
        for i, (function, source, signature) in enumerate(CHAIN):
            with self.subTest(frame=i):
                module, shown_function, location = shown[i]
                self.assertEqual(("TolvaneTest.exe", function), (module, shown_function))
                first, last = body_lines(source, signature)
                file_name, line = location.rsplit(":", 1)
                self.assertEqual(source.rsplit("/", 1)[1], file_name)
                self.assertTrue(first < int(line) <= last, "%s not in %d..%d" % (location, first, last))


if __name__ == "__main__":
    unittest.main()
