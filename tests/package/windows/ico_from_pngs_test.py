#!/usr/bin/env python3
"""korvane.ico from the drawn PNGs: one entry per image, smallest first,
each pointing at its PNG's bytes exactly."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else "packaging/windows/ico_from_pngs.py"


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes([width % 256, height % 256, 0, 255]) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class IcoFromPngs(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, data):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def pack(self, *paths):
        out = os.path.join(self.folder.name, "out.ico")
        result = subprocess.run([sys.executable, SCRIPT, out, *paths], capture_output=True, text=True)
        return result, out

    def test_entries_point_at_their_images(self):
        images = {size: png(size, size) for size in (48, 16, 256, 32)}
        paths = [self.write(f"{size}.png", data) for size, data in images.items()]
        result, out = self.pack(*paths)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as f:
            ico = f.read()

        reserved, kind, count = struct.unpack_from("<HHH", ico, 0)
        self.assertEqual((reserved, kind, count), (0, 1, 4))
        end = 6 + 16 * count
        for index, size in enumerate(sorted(images)):
            with self.subTest(size=size):
                width, height, colours, zero, planes, bits, length, offset = struct.unpack_from(
                    "<BBBBHHII", ico, 6 + 16 * index)
                self.assertEqual((width, height), (size % 256, size % 256))
                self.assertEqual((colours, zero, planes, bits), (0, 0, 1, 32))
                self.assertEqual(offset, end)
                self.assertEqual(ico[offset:offset + length], images[size])
                end += length
        self.assertEqual(end, len(ico))

    def test_refuses_what_is_no_icon_image(self):
        cases = {"not a PNG": b"GIF89a" + b"\0" * 40, "larger than 256": png(300, 300)}
        for name, data in cases.items():
            with self.subTest(name):
                result, out = self.pack(self.write("bad.png", data))
                self.assertNotEqual(result.returncode, 0)
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
