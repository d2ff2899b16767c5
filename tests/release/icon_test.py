"""The application's icon, as tools/render_icon.cpp draws it from assets/icon.svg for the macOS
icon set: every size that iconutil asks for is there, at its size, and shows the icon, not an
empty or one-coloured square."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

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
    """The image's size and its pixels as (red, green, blue, alpha), read with the standard library
    alone, so that the test runs where no image tool is installed (GitHub's Mac runners have none).
    Reads what the renderer writes: 8 bits a channel, RGB or RGBA, not interlaced."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    chunks, offset = {}, 8
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + length]
        (crc,) = struct.unpack(">I", data[offset + 8 + length:offset + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"{path}: the {kind!r} chunk is damaged")
        chunks.setdefault(kind, []).append(body)
        offset += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"][0])
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError(f"{path}: depth {depth}, colour type {colour}, interlace {interlace}")
    raw = zlib.decompress(b"".join(chunks[b"IDAT"]))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - up_left
                nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                              (abs(guess - up_left), 2, up_left))[2]
                row[i] = (row[i] + nearest) & 0xFF
            elif kind != 0:
                raise ValueError(f"{path}: filter {kind} in row {y}")
        rows.append(row)
        previous = row
    image = []
    for row in rows:
        for x in range(0, stride, channels):
            pixel = tuple(row[x:x + channels])
            image.append(pixel if channels == 4 else pixel + (255,))
    return (width, height), image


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
