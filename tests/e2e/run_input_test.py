"""End-to-end tests of input made while the program is busy: a removal run, or a rescan of a slow
disk, holds the window. The real program in a real window, in the sandbox, driven with clicks and
keys.

Run with: TARVELLE_PROGRAM=build/tarvelle-uninstaller python3 tests/e2e/run_input_test.py -v
(CTest does this, label "e2e")."""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test  # noqa: E402
import harness  # noqa: E402
import keyboard_test  # noqa: E402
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


class InputDuringRescan(e2e_test.EndToEnd):
    world_listing = e2e_test.Removal.world_listing

    def slow_down_the_disk(self, delay_ms=60):
        """Every call of the program that asks for a file's status (stat, lstat, fstat, statx)
        takes `delay_ms` longer, as on a network home folder or a disk waking up: strace attached
        to the program holds each such call that long before it runs. Returns a function that
        detaches it."""
        if shutil.which("strace") is None:
            raise RuntimeError("missing strace: run scripts/install-deps")
        tracer = subprocess.Popen(
            ["strace", "-f", "-o", "/dev/null", "-e", "trace=%%stat",
             "-e", f"inject=%%stat:delay_enter={delay_ms * 1000}", "-p", str(self.session.pid)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True,
        )

        def detach():
            if tracer.poll() is None:
                tracer.terminate()  # strace detaches and lets the program run on
                tracer.wait(timeout=harness.TIMEOUT)
            tracer.stderr.close()

        self.addCleanup(detach)
        # strace says "Process N attached" for each of the program's threads.
        attached = tracer.stderr.readline().decode()
        self.assertIn("attached", attached, "strace could not attach to the program")
        return detach

    def test_clicks_made_while_a_rescan_holds_the_window_are_dropped(self):
        machine_before = harness.machine_state()
        session = self.session
        vessor3, kurlo = self.top_groups()[:2]
        kurlo_first_row = kurlo[0].centre
        uninstall, offered = self.uninstall_button(session.screenshot())
        self.assertFalse(offered)
        # Another uninstaller takes vessor3 away behind the program's back.
        for path in VESSOR3_ITEMS:
            self.delete_behind_the_programs_back(path)
        world_before = self.world_listing()

        detach = self.slow_down_the_disk()
        session.click(*e2e_test.RESCAN_BUTTON)
        # While the window is frozen: where kurlo's first row is shown, then "uninstall
        # selected". Shown again, vessor3 is "Not installed." and the list has moved up.
        session.click(*kurlo_first_row)
        session.click(*uninstall)
        shown = self.groups()[0]
        self.assertEqual([(box.y, box.enabled) for box in shown],
                         [(box.y, True) for box in vessor3],
                         "the rescan ended before the clicks; the disk needs to be slower")
        detach()

        # vessor3's rows give way to "Not installed.", kurlo's come first.
        self.wait_for_groups("the rescan shown", lambda g: g[0][0].y > vessor3[0].y + 40)
        # Input replayed after the rescan would act now: a tick, a removal.
        time.sleep(2)
        kurlo = self.groups()[0]
        self.assertEqual(e2e_test.enabled(kurlo), [True] * 6, "kurlo's items were removed")
        self.assertEqual(e2e_test.ticks(kurlo), [False] * 6, "kurlo was ticked by nobody")
        self.assertFalse(self.uninstall_button(session.screenshot())[1])
        self.assertEqual(self.world_listing() ^ world_before, set(), "nothing may be deleted")
        self.assertIn("/Users/sandbox/Documents/tarvelle/kurlo",
                      {entry[0] for entry in world_before})
        self.assertFalse(os.path.exists(session.pkgutil_log) and session.pkgutil_calls(),
                         "no receipt may be forgotten")

        # The window answers as usual again.
        session.click(*kurlo[0].centre)
        self.wait_for_groups("kurlo's VST3 ticked",
                             lambda g: e2e_test.ticks(g[0]) == [True] + [False] * 5)
        self.close_and_expect_status_0()
        self.assertEqual(harness.machine_state(), machine_before,
                         "the machine's /Library, /usr/sbin or home folder changed")


class KeysDuringRescan(e2e_test.EndToEnd):
    world_listing = e2e_test.Removal.world_listing
    slow_down_the_disk = InputDuringRescan.slow_down_the_disk
    key = keyboard_test.Keyboard.key

    def test_keys_typed_while_a_rescan_holds_the_window_are_dropped(self):
        session = self.session
        vessor3 = self.top_groups()[0]
        # The pointer is left where it does not hover any control; the keys go to the window.
        session.x("xdotool", "mousemove", "--sync", "--window", session.window, "200", "100")
        session.x("xdotool", "windowactivate", "--sync", session.window)
        for path in VESSOR3_ITEMS:
            self.delete_behind_the_programs_back(path)
        world_before = self.world_listing()

        detach = self.slow_down_the_disk()
        session.click(*e2e_test.RESCAN_BUTTON)
        # While the window is frozen, with the focus on rescan: on to the first "select all" and
        # press it, then on to a row and tick it. Applied after the rescan, they would tick kurlo.
        self.key("Tab", "space", "Tab", "space")
        shown = self.groups()[0]
        self.assertEqual([(box.y, box.enabled) for box in shown],
                         [(box.y, True) for box in vessor3],
                         "the rescan ended before the keys; the disk needs to be slower")
        detach()

        self.wait_for_groups("the rescan shown", lambda g: g[0][0].y > vessor3[0].y + 40)
        # Keys replayed after the rescan would act now.
        time.sleep(2)
        kurlo = self.groups()[0]
        self.assertEqual(e2e_test.ticks(kurlo), [False] * 6, "kurlo was ticked by nobody")
        self.assertFalse(self.uninstall_button(session.screenshot())[1])
        self.assertEqual(self.world_listing() ^ world_before, set(), "nothing may be deleted")

        # The keyboard answers as usual again.
        self.key("Tab", "Tab", "space")
        self.wait_for_groups("a row of kurlo ticked from the keyboard",
                             lambda g: True in e2e_test.ticks(g[0]))
        self.close_and_expect_status_0()


if __name__ == "__main__":
    unittest.main()
