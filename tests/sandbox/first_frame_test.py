"""The start-up benchmark measures the program against its first frame painted by one widget
(bench/one_widget_frame.cpp), and its figures are worth something only while the two frames are
the same in every pixel. The probe compares them in every run and fails the run where they
differ, before it prints a figure. Run here once, as scripts/bench runs it (in the sandbox, on a
display of its own without a window manager): against the one-widget frame it passes, so a window
whose layout moves fails here and not only in the next benchmark; against a reference that draws
another picture, it fails."""

import os
import subprocess
import unittest

from sandbox_test import SANDBOX, PROGRAM, start_display

BENCH = os.environ.get("TARVELLE_BENCH", os.path.join(os.path.dirname(PROGRAM), "bench"))


class FirstFrame(unittest.TestCase):
    def test_the_probe_passes_only_a_reference_that_draws_the_programs_frame(self):
        env = dict(os.environ, DISPLAY=start_display(self))
        env.pop("XAUTHORITY", None)
        bench = os.path.realpath(BENCH)
        for reference, same in (("one_widget_frame", True), ("bare_window", False)):
            with self.subTest(reference=reference):
                result = subprocess.run(
                    [SANDBOX, "--share-display", "--", f"{bench}/first_frame_probe", "1", "0",
                     os.path.realpath(PROGRAM), f"{bench}/{reference}", f"{bench}/bare_window"],
                    env=env, capture_output=True, text=True, timeout=100)
                self.assertEqual(result.returncode, 0 if same else 1, result.stdout + result.stderr)
                self.assertEqual("the same in every pixel" in result.stdout, same, result.stdout)
                self.assertEqual("FAILED: the one-widget frame is not" in result.stdout, not same,
                                 result.stdout)
                self.assertEqual("start-up, first frame" in result.stdout, same, result.stdout)


if __name__ == "__main__":
    unittest.main()
