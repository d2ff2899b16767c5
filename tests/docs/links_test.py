"""scripts/check-links: every relative link in README.md and docs/*.md must point at a file that
exists, resolved from the page that holds it, and an anchor at a heading as GitHub names it."""

import os
import subprocess
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(REPO, "scripts", "check-links")

# A small tree of pages whose every link resolves: across folders, to headings with punctuation
# and code, to a repeated heading, to a folder and an image, from text over two lines; links
# inside code are not links.
GOOD = {
    "README.md": (
        "# tarvelle uninstaller\n\n"
        '<img src="docs/window.png" alt="the window">\n\n'
        "See [building](docs/building.md), [its layout](docs/building.md#layout-of-srcmain), "
        "[the second one](docs/building.md#notes-1), [here](#install-on-a-mac), "
        "[the scripts](scripts/), [a link whose text runs\nover two lines](docs/removal.md) and "
        "[GitHub](https://github.com/).\n\n"
        "## Install on a Mac\n\n"
        "Not a link: `[x](nowhere.md)`.\n\n"
        "```\n[y](nowhere-either.md)\n```\n"),
    "docs/building.md": (
        "# Building\n\n"
        "Back to the [README](../README.md#tarvelle-uninstaller); on to "
        "[removal](removal.md#removal-and-what-holds-on-a-changing-disk).\n\n"
        "## Layout of `src/main`\n\n## Notes\n\n## Notes\n"),
    "docs/removal.md": (
        "# Removal\n\n## Removal, and what holds on a changing disk\n\n"
        "[Keyboard][keys]\n\n[keys]: building.md#notes\n"),
    "docs/window.png": "",
    "scripts/run": "",
}

# Each adds one broken link to a page of the good tree.
BROKEN = [
    ("a missing file", "README.md", "[gone](docs/gone.md)"),
    ("a missing file named by text over two lines", "README.md",
     "[gone, named\nover lines](gone.md)"),
    ("a page's link read from the repository's root", "docs/removal.md",
     "[building](docs/building.md)"),
    ("a missing heading on another page", "README.md", "[x](docs/removal.md#no-such-part)"),
    ("a missing heading on the same page", "docs/building.md", "[x](#layout)"),
    ("a heading spelled with its punctuation", "README.md",
     "[x](docs/removal.md#removal,-and-what-holds-on-a-changing-disk)"),
    ("a repeated heading's third place", "README.md", "[x](docs/building.md#notes-2)"),
    ("a missing picture", "README.md", '<img src="docs/gone.png">'),
    ("a missing reference", "docs/removal.md", "[old]: ../scripts/gone"),
    ("a link out of the repository", "README.md", "[x](../outside.md)"),
]


class Links(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.root = os.path.join(folder.name, "repository")
        for name, text in GOOD.items():
            os.makedirs(os.path.dirname(os.path.join(self.root, name)), exist_ok=True)
            with open(os.path.join(self.root, name), "w", encoding="utf-8") as page:
                page.write(text)
        # Exists, but outside the repository: GitHub cannot show it.
        with open(os.path.join(folder.name, "outside.md"), "w", encoding="utf-8") as page:
            page.write("# Outside\n")

    def check(self):
        return subprocess.run([CHECK, self.root], capture_output=True, text=True)

    def test_links_that_resolve_pass(self):
        result = self.check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("3 page(s), 0 broken link(s)", result.stdout)

    def test_each_broken_link_fails_and_is_named(self):
        for what, page, link in BROKEN:
            with self.subTest(what):
                self.setUp()
                with open(os.path.join(self.root, page), "a", encoding="utf-8") as text:
                    text.write(f"\n{link}\n")
                result = self.check()
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                lines = [line for line in result.stdout.splitlines() if line.startswith(page)]
                self.assertEqual(len(lines), 1, result.stdout)
                self.assertIn("1 broken link(s)", result.stdout)


if __name__ == "__main__":
    unittest.main()
