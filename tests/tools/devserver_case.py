"""What the dev server's test scripts share: the server under test (the
script's first argument), started on free ports before each test and stopped
after it; and a game connection to it that tells what a request got."""
import base64
import json
import subprocess
import sys
import unittest
import zlib

SERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "tools/devserver/devserver.py"
VERSION = "4.1.11"


class DevServerCase(unittest.TestCase):
    CHAT_EVERY = "3600"  # seconds between the speakers' lines

    def setUp(self):
        self.start(SERVER)

    def start(self, script, *extra):
        """Starts the server of that script (with the extra arguments);
        its ports in self.web and self.lobby."""
        self.server = subprocess.Popen(
            ["/usr/bin/python3", script, "--web-port", "0", "--lobby-port", "0", "--chat-every", self.CHAT_EVERY,
             "--walk-every", "3600", "--respawn-every", "3600", *extra],
            stdout=subprocess.PIPE, text=True)
        line = self.server.stdout.readline()
        self.assertIn("game server on 127.0.0.1:", line)
        self.lobby = int(line.rsplit(":", 1)[1])
        self.web = int(line.split("127.0.0.1:", 1)[1].split(",", 1)[0])

    def server_output(self):
        """Stops the server; all it printed."""
        self.server.terminate()
        self.server.wait()
        return self.server.stdout.read()

    def tearDown(self):
        self.server.terminate()
        self.server.wait()
        self.server.stdout.close()


class GameSocket:
    """The game's socket to the game server. An answer is told apart from
    silence by a Ping sent after the request: the server answers in order,
    so what comes before the echoed Ping is all the request got."""

    def __init__(self, socket):
        self.socket = socket
        self.pings = 0
        self.heard = []  # every Deltas event in order, and each World as an event "World"

    async def send(self, message):
        await self.socket.send(message if isinstance(message, str) else json.dumps(message))

    async def receive(self):
        message = json.loads(await self.socket.recv())
        if message.get("Type") == "Deltas":
            self.heard.extend(message["deltas"])
        if message.get("Type") == "World":
            self.heard.append({"event": "World", "entities": message["entities"]})
        return message

    async def answer(self, request, events):
        """The request's events of these kinds, up to the echo of a Ping
        sent after it."""
        self.pings += 1
        start = len(self.heard)
        await self.send(request)
        await self.send({"Type": "Ping", "Time": self.pings})
        while True:
            message = await self.receive()
            if message.get("Type") == "Ping" and message.get("Time") == self.pings:
                return [d for d in self.heard[start:] if d.get("event") in events]

    async def enter(self, character=2):
        """Chooses the character of that row; the start-up data it was sent
        (in chunks) and the World message."""
        await self.send({"Type": "ReqChar", "version": VERSION, "character": character})
        parts, start_up = {}, None
        while True:
            message = await self.receive()
            if message.get("Type") == "Chunked":
                parts[message["i"]] = message["subStr"]
                if len(parts) == message["of"]:
                    text = "".join(parts[i] for i in sorted(parts))
                    start_up = json.loads(zlib.decompress(base64.b64decode(text[1:])))
            if message.get("Type") == "World":
                return start_up, message
