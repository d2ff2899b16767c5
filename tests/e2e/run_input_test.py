"""End-to-end test of input made while a removal run holds the window: the real program in a real
window, in the sandbox, driven with clicks.

Run with: TARVELLE_PROGRAM=build/tarvelle-uninstaller python3 tests/e2e/run_input_test.py -v
(CTest does this, label "e2e")."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test  # noqa: E402
import harness  # noqa: E402
from harness import wait_until  # noqa: E402

SHARED = "/Library/Application Support/tarvelle/vessor3"
VESSOR3_ITEMS = [
    "/Library/Audio/Plug-Ins/VST3/vessor3.vst3",
    "/Library/Audio/Plug-Ins/Components/vessor3.component",
    "/Library/Application Support/Avid/Audio/Plug-Ins/vessor3.aaxplugin",
    SHARED,
    "/Users/sandbox/Library/Application Support/tarvelle/vessor3",
    "/Users/sandbox/Documents/tarvelle/vessor3",
]


class InputDuringRun(e2e_test.EndToEnd):
    world_listing = e2e_test.Removal.world_listing

    def fill_shared_folder(self, files=150_000, per_folder=1000):
        """Enough small preset files in vessor3's shared folder for a run of a few seconds."""
        root = self.session.world + SHARED
        with harness.writing_as_world_user():
            for bank in range(files // per_folder):
                folder = os.path.join(root, f"Bank {bank:03}")
                os.mkdir(folder)
                for preset in range(per_folder):
                    descriptor = os.open(os.path.join(folder, f"Preset {preset:04}.preset"),
                                         os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
                    os.write(descriptor, b"preset")
                    os.close(descriptor)

    def test_clicks_made_while_a_run_holds_the_window_are_dropped(self):
        machine_before = harness.machine_state()
        session = self.session
        self.fill_shared_folder()
        world_before = self.world_listing()
        vessor3, kurlo = self.top_groups()[:2]
        kurlo_first_row = kurlo[0].centre

        session.click(*self.selection_button(vessor3))
        self.wait_for_groups("vessor3's items ticked", lambda g: e2e_test.ticks(g[0]) == [True] * 6)
        uninstall, offered = self.uninstall_button(session.screenshot())
        self.assertTrue(offered)
        session.click(*uninstall)
        # While the window is frozen: where kurlo's first row is shown, then "uninstall selected"
        # again.
        session.click(*kurlo_first_row)
        session.click(*uninstall)
        self.assertTrue(os.path.exists(session.world + SHARED),
                        "the run ended before the clicks; it needs more files to take longer")

        wait_until("the end of the removal run",
                   lambda: not os.path.exists(session.world + SHARED), timeout=120)
        # Input replayed after the run would act now: a tick, a second run.
        time.sleep(2)
        expected = {
            entry for entry in world_before
            if not any(entry[0] == path or entry[0].startswith(path + "/")
                       for path in VESSOR3_ITEMS)
        }
        present = {entry[0] for entry in world_before}
        self.assertTrue(all(path in present for path in VESSOR3_ITEMS), "the sandbox lacks an item")
        self.assertEqual(self.world_listing() ^ expected, set(),
                         "only vessor3's items may go, and all of them")
        self.assertEqual(session.pkgutil_calls(), [
            "--forget com.tarvelle.vessor3.vst3",
            "--forget com.tarvelle.vessor3.au",
            "--forget com.tarvelle.vessor3.aax",
            "--forget com.tarvelle.vessor3.common",
        ])

        groups = self.wait_for_groups(
            "vessor3 \"Not installed.\" and kurlo's rows at the top of the list",
            lambda g: len(g[0]) == 6 and all(e2e_test.enabled(g[0])),
        )
        self.assertEqual(e2e_test.ticks(groups[0]), [False] * 6, "kurlo was ticked by nobody")
        self.assertFalse(self.uninstall_button(session.screenshot())[1])

        # The window answers as usual again.
        session.click(*groups[0][0].centre)
        self.wait_for_groups("kurlo's VST3 ticked",
                             lambda g: e2e_test.ticks(g[0]) == [True] + [False] * 5)
        self.assertTrue(self.uninstall_button(session.screenshot())[1])

        self.close_and_expect_status_0()
        self.assertEqual(harness.machine_state(), machine_before,
                         "the machine's /Library, /usr/sbin or home folder changed")


if __name__ == "__main__":
    unittest.main()
