"""scripts/sandbox cannot be undone from inside: whatever runs in it, even as root, keeps no
capability (so the read-only folders of the machine cannot be remounted writable) and sees only
the sandbox's own processes. What the command returns still comes out as the sandbox's status."""

import os
import subprocess
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SANDBOX = os.path.join(REPO, "scripts", "sandbox")


def inside(script):
    """Runs a shell script in the sandbox; its status, output and errors."""
    return subprocess.run([SANDBOX, "--", "/bin/sh", "-c", script], capture_output=True,
                          text=True, timeout=60)


class Sandbox(unittest.TestCase):
    def test_a_remount_inside_is_refused(self):
        # Per mount, in the sandbox's own namespace: even where it succeeds, the machine's
        # mounts are unchanged, and nothing is written through it.
        result = inside("grep CapEff /proc/self/status; mount -o remount,bind,rw /usr")
        self.assertIn("CapEff:\t0000000000000000", result.stdout)
        self.assertNotEqual(result.returncode, 0, "the remount succeeded")
        self.assertIn("permission denied", result.stderr)

    def test_the_machines_processes_are_out_of_sight(self):
        # This test's own process is one of the machine's.
        result = inside("cat /proc/[0-9]*/cmdline | tr '\\0' ' '; echo; "
                        "echo init: $(cat /proc/1/comm)")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse("sandbox_test.py" in result.stdout, "the machine's processes are visible")
        self.assertIn("init: bwrap\n", result.stdout)

    def test_the_commands_status_is_the_sandboxs(self):
        self.assertEqual(inside("exit 7").returncode, 7)


if __name__ == "__main__":
    unittest.main()
