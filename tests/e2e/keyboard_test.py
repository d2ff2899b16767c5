"""End-to-end tests with the keyboard alone: the real program in a real window, in the sandbox,
driven with xdotool key presses and checked on screenshots and on the disk.

Run one with: TARVELLE_PROGRAM=build/tarvelle-uninstaller python3 tests/e2e/keyboard_test.py -v
Keyboard.test_tick_and_remove_with_the_keyboard_alone (CTest does this for each test)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test  # noqa: E402
import harness  # noqa: E402
from harness import wait_until  # noqa: E402


class Keyboard(e2e_test.EndToEnd):
    def key(self, *keys):
        """Keys as a person types them, into the window that has the keyboard."""
        self.session.x("xdotool", "key", "--clearmodifiers", "--delay", "50", *keys)

    def focus_ring_left_of(self, box, shot):
        """Whether the focus ring runs down the left of the row whose check box is `box`: a
        pixel or two out from the row, at the height of its middle, in the dark blue."""
        return any(harness.close_to(shot.at(box.x - out, box.y + 9), harness.DARK_BLUE, 40)
                   for out in (2, 3, 4))

    def test_tick_and_remove_with_the_keyboard_alone(self):
        machine_before = harness.machine_state()
        session = self.session
        world_before = e2e_test.Removal.world_listing(self)
        vessor3 = self.top_groups()[0]
        # The pointer is left where it does not hover any control, and never used again.
        session.x("xdotool", "mousemove", "--sync", "--window", session.window, "200", "100")
        session.x("xdotool", "windowactivate", "--sync", session.window)
        shot = session.screenshot()
        self.assertFalse(self.focus_ring_left_of(vessor3[0], shot), "no ring before a key")

        # The focus starts on rescan: Tab goes to vessor3's "select all", then its VST3 row.
        self.key("Tab", "Tab")
        wait_until("the focus ring on vessor3's VST3 row",
                   lambda: self.focus_ring_left_of(vessor3[0], session.screenshot()))
        self.key("space")
        vessor3 = self.wait_for_groups("VST3 of vessor3 ticked",
                                       lambda g: ticks_of(g[0]) == [True] + [False] * 5)[0]
        _, offered = self.uninstall_button(session.screenshot())
        self.assertTrue(offered)

        # Back over "select all" and rescan, and on round to "uninstall selected", last.
        self.key("shift+Tab", "shift+Tab", "shift+Tab", "Return")
        wait_until("the end of the removal run",
                   lambda: not self.uninstall_button(session.screenshot())[1])
        vessor3 = self.wait_for_groups("VST3 of vessor3 shown as removed",
                                       lambda g: not g[0][0].enabled)[0]
        self.assertEqual([box.enabled for box in vessor3], [False] + [True] * 5)
        self.assertEqual(ticks_of(vessor3), [False] * 6)

        removed = "/Library/Audio/Plug-Ins/VST3/vessor3.vst3"
        self.assertIn(removed, {entry[0] for entry in world_before})
        expected = {entry for entry in world_before
                    if entry[0] != removed and not entry[0].startswith(removed + "/")}
        self.assertEqual(e2e_test.Removal.world_listing(self), expected)
        self.assertEqual(session.pkgutil_calls(), ["--forget com.tarvelle.vessor3.vst3"])

        self.close_and_expect_status_0()
        self.assertEqual(harness.machine_state(), machine_before,
                         "the machine's /Library, /usr/sbin or home folder changed")


def ticks_of(group):
    return [box.checked for box in group]


if __name__ == "__main__":
    unittest.main()
