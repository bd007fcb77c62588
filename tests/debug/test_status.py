#!/usr/bin/python3
"""The debugger's status report and texture pixels, asked of the headless
runner on the demo game as tools/vxdbg/vxdbg.py asks them.

Every wait is for a reply or a console line; the time limit only ends a run
that would otherwise hang.
"""
import os
import shutil
import struct
import sys
import tempfile
import unittest
import zlib

# test_link takes the runner and the game from the command line.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_link  # noqa: E402
import vxdbg  # noqa: E402

# The status line the demo's director prints (show_debug_message) every 60
# steps; two of them fall in its first room, before it moves on at step 120.
FIRST_ROOM_LINE = "room room_start |"


def read_png(path):
    """(width, height, RGBA8 rows from the top) of an 8-bit RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), "not plain RGBA8"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = previous[x]
            corner = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, b"".join(rows)


class DebuggerStatusTest(test_link.ClientCase):
    def printed(self, text, count):
        """The first count lines the runner printed holding text."""
        while sum(text in line for line in self.runner.seen) < count:
            self.runner.wait_for(text)
        return [line.rstrip("\n") for line in self.runner.seen if text in line][:count]

    def test_status_carries_the_room_switch_and_each_message_once(self):
        entries, switch = [], None
        while switch is None:
            status = self.debugger.status(flags=0)
            self.assertFalse(status["paused"])
            entries += status["log"]
            switch = next((text for kind, text in status["log"] if kind == 2), None)
        self.assertEqual(switch, "Room switch from room_start to room_middle")
        # The two status lines of the first room, each in exactly one report.
        printed = self.printed(FIRST_ROOM_LINE, 2)
        logged = [text for kind, text in entries if kind == 1 and text.startswith(FIRST_ROOM_LINE)]
        self.assertEqual(logged, printed)
        # Right after a report the next one starts afresh.
        again = self.debugger.status(flags=0)
        self.assertNotIn((2, switch), again["log"])

    def test_star_sprite_pixels_match_its_png(self):
        width, height, star = read_png(os.path.join(os.path.dirname(test_link.GAME), "star.png"))
        self.debugger.pause()
        paused, snap = self.debugger.snapshot(vxdbg.FLAG_TEXTURES)
        while not paused:
            paused, snap = self.debugger.snapshot(vxdbg.FLAG_TEXTURES)
        self.assertTrue(snap["textures"])
        read = self.debugger.pixels([(texture, True) for texture in snap["textures"]])
        same_size = [e for e in read if e and (e["width"], e["height"]) == (width, height)]
        self.assertTrue(same_size, "no %d x %d texture among %s" % (width, height, snap["textures"]))
        for entry in same_size:
            self.assertEqual(entry["pixels"], star, "texture %d" % entry["texture"])
        # An id past the table answers the failure alone.
        self.assertEqual(self.debugger.pixels([(max(snap["textures"]) + 1000, True)]), [None])
        self.debugger.resume()


def debug_build_copy(game, folder):
    """A copy of the game's folder in folder whose game file is a debug build
    (the header's first byte, the debugger-off flag, cleared): only a debug
    build's log entries reach a debugger. Returns the copy's game file."""
    shutil.copytree(os.path.dirname(game), folder, dirs_exist_ok=True)
    path = os.path.join(folder, os.path.basename(game))
    with open(path, "r+b") as f:
        head = f.read(17)
        assert head[:4] == b"FORM" and head[8:12] == b"GEN8", "no game header first"
        f.seek(16)
        f.write(b"\x00")
    return path


if __name__ == "__main__":
    with tempfile.TemporaryDirectory(prefix="debug_status_") as folder:
        test_link.GAME = debug_build_copy(test_link.GAME, folder)
        unittest.main()
