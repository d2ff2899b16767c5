"""The application's icon, as tools/render_icon.cpp draws it from assets/icon.svg for the macOS
icon set: every size that iconutil asks for is there, at its size, and shows the icon, not an
empty or one-coloured square."""

import os
import subprocess
import sys
import tempfile
import unittest

RENDER_ICON = os.environ.get("TARVELLE_RENDER_ICON", "build/tarvelle-render-icon")
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ICON = os.path.join(REPO, "assets", "icon.svg")

# File name in the icon set, and its width and height in pixels.
SIZES = [
    ("icon_16x16.png", 16), ("icon_16x16@2x.png", 32),
    ("icon_32x32.png", 32), ("icon_32x32@2x.png", 64),
    ("icon_128x128.png", 128), ("icon_128x128@2x.png", 256),
    ("icon_256x256.png", 256), ("icon_256x256@2x.png", 512),
    ("icon_512x512.png", 512), ("icon_512x512@2x.png", 1024),
]
TILE = (248, 246, 244)  # the window's background
INK = (18, 42, 75)  # its text and the logo


def pixels(path):
    """The image's size and its pixels as (red, green, blue, alpha), read by ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                          check=True).stdout.split()
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True,
                         check=True).stdout
    return tuple(map(int, size)), [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]


def near(colour, reference, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, reference))


class Icon(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.iconset = os.path.join(folder.name, "tarvelle-uninstaller.iconset")

    def render(self, svg):
        return subprocess.run([RENDER_ICON, svg, self.iconset], capture_output=True, text=True)

    def test_every_size_is_drawn_and_shows_the_icon(self):
        result = self.render(ICON)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.iconset)), sorted(name for name, _ in SIZES))
        for name, side in SIZES:
            with self.subTest(name):
                size, image = pixels(os.path.join(self.iconset, name))
                self.assertEqual(size, (side, side))
                # The tile keeps the icon grid's margin: the corners stay transparent.
                self.assertEqual(image[0][3], 0, "a corner is painted")
                self.assertEqual(image[-1][3], 0, "a corner is painted")
                opaque = [pixel[:3] for pixel in image if pixel[3] == 255]
                self.assertGreater(len(opaque), 0.5 * len(image), "the tile is missing")
                # The tile, and the letter dark on it, even where it is one pixel wide.
                self.assertTrue(any(near(pixel, TILE, 8) for pixel in opaque), "no tile colour")
                darkest = min(opaque, key=sum)
                self.assertTrue(near(darkest, INK, 90 if side < 64 else 8),
                                f"no letter in ink: the darkest pixel is {darkest}")

    def test_an_image_that_cannot_be_read_gives_no_icon_set(self):
        with tempfile.NamedTemporaryFile("w", suffix=".svg") as broken:
            broken.write("<svg")
            broken.flush()
            for svg in (broken.name, os.path.join(REPO, "assets", "no-such-icon.svg")):
                with self.subTest(svg):
                    result = self.render(svg)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn("cannot read the image", result.stderr)
                    self.assertFalse(os.path.exists(self.iconset))


if __name__ == "__main__":
    sys.exit(unittest.main())
