"""scripts/homebrew-cask: the Homebrew cask written for a release names the release's disk image
with its checksum and version, installs the app and links its command onto the PATH, is written as `brew style` wants it, and lets no
value it is given change the cask's Ruby."""

import hashlib
import os
import re
import subprocess
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CASK = os.path.join(REPO, "scripts", "homebrew-cask")


class Cask(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        # A disk image as the release job finds it: only its name and bytes matter here.
        self.image = os.path.join(folder.name, "tarvelle-uninstaller-2.10.3.dmg")
        with open(self.image, "wb") as image:
            image.write(os.urandom(300_000))
        self.options = {"--dmg": self.image, "--version": "2.10.3",
                        "--repository": "tarvelle/uninstaller", "--minimum-macos": "12.0"}

    def cask(self, **changes):
        options = dict(self.options, **changes)
        return self.run_cask(*(word for pair in options.items() for word in pair))

    def run_cask(self, *arguments):
        return subprocess.run([CASK, *arguments], capture_output=True, text=True)

    def test_names_the_release_and_installs_the_app(self):
        result = self.cask()
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.image, "rb") as image:
            digest = hashlib.sha256(image.read()).hexdigest()
        stanzas = dict(re.findall(r"^  (\w+) (.*)$", result.stdout, re.MULTILINE))
        self.assertEqual(stanzas, {
            "version": '"2.10.3"',
            "sha256": f'"{digest}"',
            "url": '"https://github.com/tarvelle/uninstaller/releases/download/'
                   'v#{version}/tarvelle-uninstaller-#{version}.dmg"',
            "name": '"tarvelle uninstaller"',
            "desc": '"Removes tarvelle audio plug-ins with their presets and settings"',
            "homepage": '"https://github.com/tarvelle/uninstaller"',
            "livecheck": "do",
            # The bare name means "this release or later"; the ">= :name" string is deprecated,
            # and Homebrew's OSDependsOn cop rewrites it.
            "depends_on": "macos: :monterey",
            "app": '"tarvelle uninstaller.app"',
            # The administrators' command, from inside the installed app onto the PATH.
            "binary": '"#{appdir}/tarvelle uninstaller.app/Contents/MacOS/tarvelle-uninstall"',
            # Nothing of the vendor's plug-ins: those are what the app removes, on request.
            "zap": 'trash: "~/Library/Saved Application State/'
                   'com.tarvelle.uninstaller.savedState"',
        })
        self.assertTrue(result.stdout.startswith('cask "tarvelle-uninstaller" do\n'))
        self.assertTrue(result.stdout.endswith("\nend\n"))
        # brew livecheck follows the repository's latest release, from the url's repository.
        self.assertIn("\n  livecheck do\n    url :url\n    strategy :github_latest\n  end\n",
                      result.stdout)
        # Homebrew's stanza order, each group apart.
        order = [line.split()[0] for line in result.stdout.splitlines()
                 if line.startswith("  ") and not line.startswith("   ")]
        self.assertEqual(order, ["version", "sha256", "url", "name", "desc", "homepage",
                                 "livecheck", "end", "depends_on", "app", "binary", "zap"])

    def test_the_oldest_macos_goes_by_homebrews_name(self):
        for minimum, name in (("12", "monterey"), ("13.5.1", "ventura"), ("14.0", "sonoma"),
                              ("15.0", "sequoia"), ("26.0", "tahoe"), ("27", "golden_gate")):
            with self.subTest(minimum):
                result = self.cask(**{"--minimum-macos": minimum})
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"\n  depends_on macos: :{name}\n", result.stdout)

    def test_values_that_are_not_plain_are_refused(self):
        cases = [
            ("--version", '2.10.3"; system "id'),
            ("--version", "#{`id`}"),
            ("--version", "v2.10.3"),
            ("--repository", 'tarvelle/uninstaller"\n  postflight do'),
            ("--repository", "tarvelle"),
            ("--server", "http://github.com"),
            ("--server", "https://github.com/#{`id`}"),
            ("--minimum-macos", "10.15"),
            ("--minimum-macos", "11.0"),  # Big Sur's name is being retired by Homebrew
            ("--minimum-macos", "16"),
            ("--minimum-macos", "28"),
            ("--minimum-macos", '12.0"; system "id'),
            ("--dmg", os.path.join(os.path.dirname(self.image), "other.dmg")),
        ]
        for option, value in cases:
            with self.subTest(option=option, value=value):
                result = self.cask(**{option: value})
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                self.assertIn(option, result.stderr)

    def test_an_option_without_its_value_prints_the_usage(self):
        for arguments in (["--dmg"], ["--version", "2.10.3", "--dmg"], ["--server"],
                          ["--no-such-option", "x"]):
            with self.subTest(arguments):
                result = self.run_cask(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertIn("usage: scripts/homebrew-cask", result.stderr)

    def test_a_missing_image_is_refused(self):
        os.remove(self.image)
        result = self.cask()
        self.assertEqual(result.returncode, 1)
        self.assertIn("no disk image", result.stderr)


if __name__ == "__main__":
    unittest.main()
