#!/usr/bin/python3
"""The remote debugger's link, spoken to as a debugger speaks to it: the
headless runner started on the demo game with -debugport 0, the port read
from its "Debugger listening on" line, then the handshake and packets.

Every wait is for a reply, a closed connection or a console line; the time
limit only ends a run that would otherwise hang.
"""
import io
import os
import queue
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "vxdbg"))
import vxdbg  # noqa: E402

RUNNER = sys.argv.pop(1) if len(sys.argv) > 2 else "build/asan/src/run/runner"
GAME = sys.argv.pop(1) if len(sys.argv) > 1 else "build/asan/demo/data.win"
# seconds: a failed run ends, a passing one never waits for it; room for a
# sanitizer build on a machine loaded several times over its cores
LIMIT = 300
MAGIC = 0xBE11C0DE
GREETING = b"DV:Roradi-Connect\0"
REPLY = struct.pack("<4I", 0x5AC0FFEE, 0x0D15EA5E, 16, 0)
ACCEPT = struct.pack("<3I", 0xACCE5501, 0x600DF00D, 12)


def packet(command, body=b""):
    return struct.pack("<4I", MAGIC, 44, 16 + len(body), command) + body


class Runner:
    """The runner as a process, its output read line by line."""

    def __init__(self, *options):
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
        self.process = subprocess.Popen([RUNNER, "-game", GAME, "-headless", "-debugport", "0", *options], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def stop(self):
        """Ends the process if it still runs, and closes its output."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()

    def wait_for(self, text):
        """The first line (from where the last wait stopped) holding text."""
        while True:
            line = self.lines.get(timeout=LIMIT)
            if line is None:
                raise AssertionError("runner ended before %r:\n%s" % (text, "".join(self.seen)))
            self.seen.append(line)
            if text in line:
                return line


class Debugger:
    opened = []

    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=LIMIT)
        Debugger.opened.append(self.socket)

    def read(self, n):
        data = b""
        while len(data) < n:
            more = self.socket.recv(n - len(data))
            if not more:
                raise EOFError("closed after %d of %d bytes" % (len(data), n))
            data += more
        return data

    def handshake(self):
        assert self.read(len(GREETING)) == GREETING
        self.socket.sendall(REPLY)
        assert self.read(len(ACCEPT)) == ACCEPT

    def reply(self):
        """One reply: its length field and its content."""
        magic, length = struct.unpack("<2I", self.read(8))
        assert magic == MAGIC, hex(magic)
        return length, self.read(length - 8)

    def closed(self):
        """True once the runner has closed the connection."""
        try:
            while self.socket.recv(4096):
                pass
            return True
        except ConnectionResetError:
            return True


class ClientCase(unittest.TestCase):
    """The demo run with its debugger link, vxdbg's client connected."""

    def setUp(self):
        self.runner = Runner()
        line = self.runner.wait_for("Debugger listening on 127.0.0.1:")
        self.debugger = vxdbg.Debugger(port=int(line.strip().rsplit(":", 1)[1]), timeout=LIMIT)
        self.debugger.handshake()
        self.runner.wait_for("Debugger connected")

    def tearDown(self):
        self.debugger.close()
        self.runner.stop()


class DebuggerLinkTest(unittest.TestCase):
    options = ()

    def setUp(self):
        self.runner = Runner(*self.options)
        line = self.runner.wait_for("Debugger listening on 127.0.0.1:")
        self.port = int(line.strip().rsplit(":", 1)[1])

    def tearDown(self):
        while Debugger.opened:
            Debugger.opened.pop().close()
        self.runner.stop()

    def connect(self):
        debugger = Debugger(self.port)
        debugger.handshake()
        self.runner.wait_for("Debugger connected")
        return debugger

    def test_link_commands_bad_packets_and_quit(self):
        debugger = self.connect()

        # The instance under the mouse: exactly 16 bytes, none found is -1.
        debugger.socket.sendall(packet(15))
        self.assertEqual(debugger.reply(), (16, struct.pack("<2I", 15, 0xFFFFFFFF)))
        # The debug-information file beside the demo, byte for byte.
        debugger.socket.sendall(packet(21))
        with open(os.path.splitext(GAME)[0] + ".vxdebug", "rb") as f:
            companion = f.read()
        self.assertEqual(debugger.reply(), (8 + len(companion), companion))
        # An empty batch.
        debugger.socket.sendall(packet(19, struct.pack("<i", 0)))
        self.assertEqual(debugger.reply(), (16, struct.pack("<2I", 19, 0)))

        # Unknown commands print their line and send nothing: the next reply
        # read is the one of the command 15 sent after them.
        debugger.socket.sendall(packet(5) + packet(0) + packet(22) + packet(15))
        self.assertEqual(debugger.reply(), (16, struct.pack("<2I", 15, 0xFFFFFFFF)))
        for command in (5, 0, 22):
            self.runner.wait_for("ProcessDebugPacket called with unknown command %d" % command)

        # A total below 16 cannot hold a command: the connection closes and
        # the runner goes on serving.
        debugger.socket.sendall(struct.pack("<3I", MAGIC, 44, 15) + b"\0\0\0")
        self.assertTrue(debugger.closed())
        self.runner.wait_for("Debugger disconnected")
        self.assertIsNone(self.runner.process.poll())

        again = self.connect()
        again.socket.sendall(packet(15))
        self.assertEqual(again.reply(), (16, struct.pack("<2I", 15, 0xFFFFFFFF)))

        # Quit waits for the debugger to leave, then the server goes and the
        # headless run ends.
        again.socket.sendall(packet(20))
        self.runner.wait_for("Got Debugger quit command")
        again.socket.close()
        self.runner.wait_for("Killing debug server")
        self.assertEqual(self.runner.process.wait(timeout=LIMIT), 0, "".join(self.runner.seen))

    def test_a_wrong_handshake_is_refused(self):
        debugger = Debugger(self.port)
        self.assertEqual(debugger.read(len(GREETING)), GREETING)
        debugger.socket.sendall(b"\0" * 16)
        self.assertTrue(debugger.closed())
        # Nobody connected: the runner serves the next one.
        self.connect()


    def test_breakpoint_step_and_resume_in_the_bytecode_mover(self):
        debugger = vxdbg.Debugger(port=self.port, timeout=LIMIT)
        Debugger.opened.append(debugger.socket)
        debugger.handshake()
        self.runner.wait_for("Debugger connected")
        session = vxdbg.Session(debugger, out=io.StringIO())
        if "-debugwait" in self.options:
            debugger.resume()

        # The mover's Step event: its code index, code address and source.
        mover = next(o for o in session.game["objects"] if o["name"] == "obj_vm_mover")
        code, address = next((e[2], e[3]) for e in mover["events"] if e[0] == 3)
        self.assertNotEqual(address, 0)
        entry = session.entries[code]
        self.assertIn("push.v self.x", entry["source"])
        lines = []
        for offset, position in entry["pairs"]:
            line = vxdbg.map_line(entry["source"], position)
            if line not in lines:
                lines.append(line)
        # Line 3 and line 4 of the program (the lines that hold code).
        third, fourth = lines[2], lines[3]
        offset = vxdbg.offset_of_line(entry, third)

        debugger.set_breakpoints([(address + offset, True)])
        self.assertTrue(session.wait_paused(LIMIT))
        paused, snap = debugger.snapshot(0)
        self.assertTrue(paused)
        self.assertEqual((snap["code"], snap["pc"]), (address, offset))
        self.assertEqual(session.where()[:2], (entry["name"], third))

        # Step over: the next line of the same code.
        debugger.step(1)
        self.assertTrue(session.wait_paused(LIMIT))
        self.assertEqual(session.where()[:2], (entry["name"], fourth))

        # Cleared and resumed, the game runs on; set again, the Step event
        # that runs next frame stops there again.
        debugger.set_breakpoints([(address + offset, False)])
        debugger.resume()
        self.assertFalse(debugger.snapshot(0)[0])
        debugger.set_breakpoints([(address + offset, True)])
        self.assertTrue(session.wait_paused(LIMIT))
        self.assertEqual(debugger.snapshot(0)[1]["pc"], offset)
        debugger.set_breakpoints([(address + offset, False)])
        debugger.resume()

        # An address inside an operand, or in no code at all, is refused.
        # (The first instruction, push.v self.x, has its operand at 4.)
        debugger.set_breakpoints([(address + entry["pairs"][0][0] + 4, True), (16, True)])
        self.runner.wait_for("refused")
        self.runner.wait_for("refused")
        self.assertFalse(debugger.snapshot(0)[0])


class DebuggerWaitTest(DebuggerLinkTest):
    """-debugwait: the game starts held; the debugger's resume lets it go,
    and the link behaves as without the wait."""
    options = ("-debugwait",)

    def setUp(self):
        super().setUp()
        self.runner.wait_for("Waiting for debugger to connect...")

    def connect(self):
        debugger = super().connect()
        debugger.socket.sendall(packet(4))
        return debugger

    def test_the_first_room_waits_for_the_resume(self):
        """Connected during the wait, the debugger finds the game held before
        its first room (no instance yet) and sets a breakpoint in a Create
        event; its breakpoint list lets the start go on, still held before
        the room. Resumed, the room is entered and its Create event stops
        at the breakpoint."""
        debugger = vxdbg.Debugger(port=self.port, timeout=LIMIT)
        Debugger.opened.append(debugger.socket)
        debugger.handshake()
        self.runner.wait_for("Debugger connected")
        session = vxdbg.Session(debugger, out=io.StringIO())
        paused, snap = debugger.snapshot(1)
        self.assertTrue(paused)
        self.assertEqual(snap["instances"], [])

        mover = next(o for o in session.game["objects"] if o["name"] == "obj_vm_mover")
        code, address = next((e[2], e[3]) for e in mover["events"] if e[0] == 0)
        self.assertNotEqual(address, 0)
        first = session.entries[code]["pairs"][0][0]
        debugger.set_breakpoints([(address + first, True)])
        self.runner.wait_for("...Waiting for debugger to connect...")
        paused, snap = debugger.snapshot(1)
        self.assertTrue(paused)
        self.assertEqual(snap["instances"], [])

        debugger.resume()
        self.assertTrue(session.wait_paused(LIMIT))
        paused, snap = debugger.snapshot(1)
        self.assertEqual((snap["code"], snap["pc"]), (address, first))
        debugger.set_breakpoints([(address + first, False)])
        debugger.resume()
        # Asked until the room is there; the limit only ends a hung run.
        end = time.monotonic() + LIMIT
        while not snap["instances"]:
            self.assertLess(time.monotonic(), end, "the first room never came")
            paused, snap = debugger.snapshot(1)


class DebuggerPingTest(unittest.TestCase):
    """-debugping: a framed "DVS:Ping" datagram to 127.0.0.1 until a
    debugger connects."""

    def test_ping_until_a_debugger_connects(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        listener.bind(("127.0.0.1", 0))
        listener.settimeout(LIMIT)
        self.runner = Runner("-debugping", str(listener.getsockname()[1]))
        try:
            data, _ = listener.recvfrom(64)
            self.assertEqual(data, struct.pack("<3I", 0xDEADC0DE, 12, 8) + b"DVS:Ping")
            line = self.runner.wait_for("Debugger listening on 127.0.0.1:")
            debugger = Debugger(int(line.strip().rsplit(":", 1)[1]))
            debugger.handshake()
            self.runner.wait_for("DebuggerDestroyIPSocket")
            self.runner.wait_for("Debugger connected")
            debugger.socket.sendall(packet(20))
            debugger.socket.close()
            self.assertEqual(self.runner.process.wait(timeout=LIMIT), 0, "".join(self.runner.seen))
        finally:
            listener.close()
            if self.runner.process.poll() is None:
                self.runner.process.kill()
            self.runner.process.wait()
            self.runner.process.stdout.close()


if __name__ == "__main__":
    unittest.main()
