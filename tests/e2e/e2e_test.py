"""End-to-end tests: the real program in a real window, in the sandbox, driven with clicks.

Run one with: TARVELLE_PROGRAM=build/tarvelle-uninstaller python3 tests/e2e/e2e_test.py -v
Window.test_size_is_fixed (CTest does this for each test, label "e2e")."""

import os
import shutil
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Session, wait_until  # noqa: E402

PROGRAM = os.environ.get("TARVELLE_PROGRAM", os.path.join(harness.REPO, "build",
                                                          "tarvelle-uninstaller"))
# Rows of the first product, in catalogue order; kurlo's are the same.
VESSOR3 = ["VST3", "AudioUnit", "AAX", "Factory presets", "User settings", "User presets"]
# Rows of the last product, "vessor (legacy)".
LEGACY = ["VST3", "VST2", "AudioUnit", "AAX", "Factory presets and settings", "User presets"]

RESCAN_BUTTON = (364, 36)


def ticks(group):
    return [box.checked for box in group]


def enabled(group):
    return [box.enabled for box in group]


class EndToEnd(unittest.TestCase):
    """Every test starts the program in a fresh sandbox and ends by closing its window, which
    must end the program with status 0."""

    def setUp(self):
        # The whole test, start to finish, or the driver stops everything and fails.
        signal.signal(signal.SIGALRM, self._timed_out)
        signal.alarm(150)
        self.addCleanup(signal.alarm, 0)
        self.session = Session(PROGRAM).__enter__()
        self.addCleanup(self.session.__exit__, None, None, None)

    @staticmethod
    def _timed_out(*_):
        raise harness.Timeout("the test took too long")

    def close_and_expect_status_0(self):
        self.assertEqual(self.session.close(), 0, "closing the window should end the program")

    def groups(self, shot=None):
        return harness.group_by_product(harness.find_check_boxes(shot or
                                                                 self.session.screenshot()))

    def wait_for_groups(self, what, condition):
        """The check boxes grouped by product, once `condition` holds for them."""
        found = []

        def check():
            found[:] = self.groups()
            return condition(found)

        try:
            wait_until(what, check)
        except harness.Timeout:
            self.fail(f"{what}; the window shows {found}")
        return found

    def top_groups(self):
        """The first two products as the window opens: vessor3 and kurlo, six rows each."""
        groups = self.wait_for_groups(
            "the rows of vessor3 and kurlo", lambda g: len(g) >= 2 and len(g[0]) == 6
        )
        self.assertEqual(len(groups[1]), 6)
        return groups

    def uninstall_button(self, shot):
        """The centre of the remove button, and whether it is drawn enabled. It is the pill at
        the bottom of the window, in the accent colour: 80% strong when enabled (100% under the
        pointer), 50% when not."""
        y = shot.height - 1
        while y > 0 and harness.close_to(shot.at(200, y), harness.BACKGROUND, 4):
            y -= 1
        bottom = y
        while y > 0 and not harness.close_to(shot.at(200, y), harness.BACKGROUND, 4):
            y -= 1
        centre_y = (bottom + y) // 2
        x = 0
        while harness.close_to(shot.at(x, centre_y), harness.BACKGROUND, 4):
            x += 1
        colour = shot.at(x + 8, centre_y)
        strong = tuple(round(0.8 * a + 0.2 * b) for a, b in zip((166, 203, 219),
                                                                harness.BACKGROUND))
        weak = tuple(round(0.5 * a + 0.5 * b) for a, b in zip((166, 203, 219),
                                                              harness.BACKGROUND))
        # Fully strong while the pointer is still over it, as during the removal run, which
        # holds every event until it ends.
        if harness.close_to(colour, strong, 8) or harness.close_to(colour, (166, 203, 219), 8):
            return (200, centre_y), True
        if harness.close_to(colour, weak, 8):
            return (200, centre_y), False
        self.fail(f"no remove button at the bottom of the window (found {colour})")

    def selection_button(self, group):
        """The centre of the "select all" / "deselect all" button in the header of the product
        whose rows are `group`: the light grey pill on the header's line."""
        shot = self.session.screenshot()
        first = group[0].y
        # Left of the scroll bar, whose scroller's rounded end has pixels of the same grey.
        points = [
            (x, y)
            for y in range(max(first - 40, 0), first - 4)
            for x in range(60, 360)
            if harness.close_to(shot.at(x, y), harness.SELECTION_BUTTON, 3)
        ]
        self.assertTrue(points, "the product has no selection button")
        xs = [x for x, _ in points]
        ys = [y for _, y in points]
        return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2

    def delete_behind_the_programs_back(self, path):
        shutil.rmtree(self.session.world + path)


class Window(EndToEnd):
    def test_size_is_fixed(self):
        session = self.session
        self.assertEqual(session.geometry(), harness.WINDOW_SIZE)
        shot = session.screenshot()
        self.assertEqual((shot.width, shot.height), harness.WINDOW_SIZE)

        hints = session.x("xprop", "-id", session.window, "WM_NORMAL_HINTS").decode()
        self.assertIn("minimum size: 400 by 640", hints)
        self.assertIn("maximum size: 400 by 640", hints)
        actions = session.x("xprop", "-id", session.window, "_NET_WM_ALLOWED_ACTIONS").decode()
        self.assertIn("_NET_WM_ACTION_CLOSE", actions)
        self.assertIn("_NET_WM_ACTION_MINIMIZE", actions)
        for refused in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                        "_NET_WM_ACTION_MAXIMIZE_VERT"):
            self.assertNotIn(refused, actions)

        # Asked for another size, through the window manager, the window keeps its own.
        session.x("xdotool", "windowsize", session.window, "600", "800")
        time.sleep(1)
        self.assertEqual(session.geometry(), harness.WINDOW_SIZE)
        self.close_and_expect_status_0()


class Selection(EndToEnd):
    def test_clicking_rows_ticks_them(self):
        session = self.session
        vessor3, kurlo = self.top_groups()[:2]
        self.assertEqual(enabled(vessor3), [True] * 6)
        self.assertEqual(ticks(vessor3) + ticks(kurlo), [False] * 12)
        _, offered = self.uninstall_button(session.screenshot())
        self.assertFalse(offered, "nothing is ticked, so there is nothing to uninstall")

        session.click(*vessor3[0].centre)
        session.click(*vessor3[4].centre)
        vessor3, kurlo = self.wait_for_groups(
            "VST3 and User settings of vessor3 ticked",
            lambda g: ticks(g[0]) == [True, False, False, False, True, False],
        )[:2]
        self.assertEqual(ticks(kurlo), [False] * 6)
        _, offered = self.uninstall_button(session.screenshot())
        self.assertTrue(offered)

        session.click(*vessor3[0].centre)
        self.wait_for_groups(
            "VST3 of vessor3 unticked again",
            lambda g: ticks(g[0]) == [False, False, False, False, True, False],
        )
        self.close_and_expect_status_0()

    def test_select_all_ticks_the_installed_items(self):
        session = self.session
        kurlo = self.top_groups()[1]
        self.delete_behind_the_programs_back(
            "/Library/Audio/Plug-Ins/Components/kurlo.component")
        session.click(*RESCAN_BUTTON)
        kurlo = self.wait_for_groups(
            "kurlo's AudioUnit shown as not installed", lambda g: not g[1][1].enabled
        )[1]

        session.click(*self.selection_button(kurlo))
        vessor3, kurlo = self.wait_for_groups(
            "kurlo's installed items ticked",
            lambda g: ticks(g[1]) == [True, False, True, True, True, True],
        )[:2]
        self.assertEqual(ticks(vessor3), [False] * 6)

        # Now the button reads "deselect all".
        session.click(*self.selection_button(kurlo))
        self.wait_for_groups("kurlo's items unticked", lambda g: ticks(g[1]) == [False] * 6)
        self.close_and_expect_status_0()


class Removal(EndToEnd):
    def world_listing(self):
        listing = set()
        for root in ("/Library", "/Users/sandbox"):
            for entry in harness.tree_listing(self.session.world + root) or ():
                listing.add((os.path.join(root, entry[0]),) + entry[1:])
        return listing

    def test_uninstall_deletes_exactly_the_ticked_items(self):
        machine_before = harness.machine_state()
        session = self.session
        world_before = self.world_listing()
        vessor3, kurlo = self.top_groups()[:2]

        session.click(*vessor3[VESSOR3.index("VST3")].centre)
        session.click(*vessor3[VESSOR3.index("Factory presets")].centre)
        session.click(*vessor3[VESSOR3.index("User presets")].centre)
        session.click(*self.selection_button(kurlo))
        self.wait_for_groups(
            "the ticks in vessor3 and kurlo",
            lambda g: ticks(g[0]) == [True, False, False, True, False, True]
            and ticks(g[1]) == [True] * 6,
        )
        # The last product sits at the bottom of the list once it is scrolled to the end.
        session.scroll_list(down=True)
        legacy = self.wait_for_groups(
            "the rows of vessor (legacy) at the end of the list",
            lambda g: len(g) >= 2 and len(g[-1]) == 6 and g[-1][-1].y > 400,
        )[-1]
        session.click(*legacy[LEGACY.index("VST2")].centre)
        self.wait_for_groups("VST2 of vessor (legacy) ticked",
                             lambda g: ticks(g[-1]) == [False, True, False, False, False, False])
        session.scroll_list(down=False)

        button, offered = self.uninstall_button(session.screenshot())
        self.assertTrue(offered)
        session.click(*button)
        wait_until("the end of the removal run",
                   lambda: not self.uninstall_button(session.screenshot())[1])

        removed = [
            "/Library/Audio/Plug-Ins/VST3/vessor3.vst3",
            "/Library/Application Support/tarvelle/vessor3",
            "/Users/sandbox/Documents/tarvelle/vessor3",
            "/Library/Audio/Plug-Ins/VST3/kurlo.vst3",
            "/Library/Audio/Plug-Ins/Components/kurlo.component",
            "/Library/Application Support/Avid/Audio/Plug-Ins/kurlo.aaxplugin",
            "/Library/Application Support/tarvelle/kurlo",
            "/Users/sandbox/Library/Application Support/tarvelle/kurlo",
            "/Users/sandbox/Documents/tarvelle/kurlo",
            "/Library/Audio/Plug-Ins/VST/vessor.vst",
        ]
        expected = {
            entry for entry in world_before
            if not any(entry[0] == path or entry[0].startswith(path + "/") for path in removed)
        }
        present = {entry[0] for entry in world_before}
        self.assertTrue(all(path in present for path in removed), "the sandbox lacks an item")
        self.assertEqual(self.world_listing(), expected)

        self.assertEqual(session.pkgutil_calls(), [
            "--forget com.tarvelle.vessor3.vst3",
            "--forget com.tarvelle.vessor3.common",
            "--forget com.tarvelle.kurlo.vst3",
            "--forget com.tarvelle.kurlo.au",
            "--forget com.tarvelle.kurlo.aax",
            "--forget com.tarvelle.kurlo.common",
            "--forget com.tarvelle.vessor.vst",
        ])

        # Removed rows are disabled and unticked; kurlo, with nothing left, shows
        # "Not installed." and no rows, so the next rows are zenku's, further down.
        groups = self.wait_for_groups("the rows after removal", lambda g: len(g) >= 2)
        vessor3, zenku = groups[:2]
        self.assertEqual(enabled(vessor3), [False, True, True, False, True, False])
        self.assertEqual(ticks(vessor3), [False] * 6)
        self.assertEqual(enabled(zenku), [True] * len(zenku))
        normal_gap = 72  # from the last row of one product to the first row of the next
        self.assertGreater(zenku[0].y - vessor3[-1].y, normal_gap + 50)
        shot = session.screenshot()
        not_installed_line = range(vessor3[-1].y + normal_gap - 4, vessor3[-1].y + normal_gap + 20)
        text = sum(1 for y in not_installed_line for x in range(32, 200)
                   if sum(shot.at(x, y)) < 450)
        self.assertGreater(text, 30, "kurlo should show a line of text, \"Not installed.\"")

        self.close_and_expect_status_0()
        self.assertEqual(harness.machine_state(), machine_before,
                         "the machine's /Library, /usr/sbin or home folder changed")

    def test_rescan_shows_a_bundle_deleted_behind_the_programs_back(self):
        session = self.session
        kurlo = self.top_groups()[1]
        self.assertTrue(kurlo[0].enabled)
        self.delete_behind_the_programs_back("/Library/Audio/Plug-Ins/VST3/kurlo.vst3")
        # The program does not watch the disk; only a rescan shows it.
        self.assertTrue(self.groups()[1][0].enabled)

        session.click(*RESCAN_BUTTON)
        vessor3, kurlo = self.wait_for_groups("kurlo's VST3 shown as not installed",
                                              lambda g: not g[1][0].enabled)[:2]
        self.assertEqual(enabled(kurlo), [False] + [True] * 5)
        self.assertEqual(enabled(vessor3), [True] * 6)
        self.close_and_expect_status_0()


if __name__ == "__main__":
    unittest.main()
