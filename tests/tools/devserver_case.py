"""What the dev server's test scripts share: the server under test (the
script's first argument), started on free ports before each test and stopped
after it."""
import subprocess
import sys
import unittest

SERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "tools/devserver/devserver.py"


class DevServerCase(unittest.TestCase):
    CHAT_EVERY = "3600"  # seconds between the speakers' lines

    def setUp(self):
        self.server = subprocess.Popen(
            ["/usr/bin/python3", SERVER, "--web-port", "0", "--lobby-port", "0", "--chat-every", self.CHAT_EVERY,
             "--walk-every", "3600", "--respawn-every", "3600"],
            stdout=subprocess.PIPE, text=True)
        line = self.server.stdout.readline()
        self.assertIn("game server on 127.0.0.1:", line)
        self.lobby = int(line.rsplit(":", 1)[1])

    def tearDown(self):
        self.server.terminate()
        self.server.wait()
        self.server.stdout.close()
