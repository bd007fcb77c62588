#!/usr/bin/python3
"""The development server's busiest scene on its virtual clock: the server
started with --busiest --clock stdin, a character signed in over the game
WebSocket, and the server's time moved on by the lines written to it.

Each wait is for a message or for the server's answer to a time; the time
limit only ends a run that would otherwise hang.
"""
import asyncio
import json
import subprocess
import unittest

import websockets

from devserver_case import SERVER, GameSocket

LIMIT = 120  # seconds, room for a loaded machine: a failed run ends, a passing one never waits for it
SECONDS = 40  # of the server's clock, past a monster's fall, its drop's end and its return


class DevServerBusiestTest(unittest.TestCase):
    def setUp(self):
        self.server = subprocess.Popen(
            ["/usr/bin/python3", SERVER, "--web-port", "0", "--lobby-port", "0", "--busiest", "--clock", "stdin"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        line = self.server.stdout.readline()
        self.assertIn("game server on 127.0.0.1:", line)
        self.lobby = int(line.rsplit(":", 1)[1])

    def tearDown(self):
        self.server.stdin.close()
        self.server.wait()
        self.server.stdout.close()

    def advance(self, seconds):
        """Moves the server's clock to that time; returns once it answered."""
        self.server.stdin.write("%.6f\n" % seconds)
        self.server.stdin.flush()
        while True:
            line = self.server.stdout.readline()
            self.assertTrue(line, "the server ended")
            if line.startswith("devserver: clock "):
                self.assertEqual(float(line.split()[2]), seconds)
                return

    def test_the_crowd_moves_talks_fights_and_drops_loot_on_the_virtual_clock(self):
        asyncio.run(asyncio.wait_for(self.converse(), LIMIT))

    async def converse(self):
        async with websockets.connect("ws://127.0.0.1:%d" % self.lobby) as socket:
            game = GameSocket(socket)
            _, world = await game.enter()
            listening = asyncio.ensure_future(self.listen(game))
            # The clock stands still: a while of the machine's time brings
            # nothing timed (a Ping's echo marks the end of what came).
            await asyncio.sleep(0.3)
            await game.send({"Type": "Ping", "Time": 0.5})
            await self.echo(game, 0.5)
            self.assertFalse([d for d in game.heard if d.get("event") == "move"], "nothing walks while the clock stands")
            created = [d["entity"] for d in game.heard if d.get("event") == "create"]
            crowd = {e["entityId"] for e in created}
            self.assertGreaterEqual(sum(e["type"] == 5 for e in created), 40)
            self.assertGreaterEqual(sum(e["type"] == 1 for e in created), 8)
            npcs = {e["entityId"] for e in world["entities"] if e["type"] == 2}
            for second in range(1, SECONDS + 1):
                self.advance(second)
                await game.send({"Type": "Ping", "Time": second})
                await self.echo(game, second)
            listening.cancel()
            heard = game.heard
            moved = {d["entityId"] for d in heard if d.get("event") == "move"}
            self.assertTrue(crowd <= moved, "every one of the crowd walks")
            self.assertFalse(npcs & moved, "NPCs stand (the game gives them no walk)")
            lines = [d["textual"] for d in heard if d.get("event") == "showMessages"]
            self.assertGreaterEqual(len(lines), 2 * SECONDS, "chat every second")
            self.assertGreaterEqual(len(set(lines)), 2 * SECONDS, "no two crowd lines alike")
            hits = [d for d in heard if d.get("event") == "damageEntity" and d["entityId"] in crowd]
            self.assertGreaterEqual(len(hits), 4 * SECONDS - 4 * 10)
            # Loot: a fallen monster leaves a drop that goes later, and comes
            # back at home.
            drops = [d["entity"]["entityId"] for d in heard if d.get("event") == "create" and d["entity"]["type"] == 4]
            self.assertTrue(drops, "a monster fell and left loot")
            deleted = [d["entityId"] for d in heard if d.get("event") == "delete"]
            self.assertIn(drops[0], deleted, "the first drop went")
            fallen = [d for d in deleted if d in crowd]
            back = [d["entity"]["entityId"] for d in heard[len(created):]
                    if d.get("event") == "create" and d["entity"]["type"] == 5]
            self.assertIn(fallen[0], back, "the first fallen monster came back")
            # Everyone stays on the room's tiles, and a drop's id is no
            # other entity's (the walls, the character's drops).
            at = {}
            for d in heard:
                if d.get("event") == "create":
                    at[d["entity"]["entityId"]] = (d["entity"]["x"], d["entity"]["y"])
                elif d.get("event") == "move" and d["entityId"] in at:
                    x, y = at[d["entityId"]]
                    at[d["entityId"]] = (x + d["x"], y + d["y"])
                    self.assertTrue(0 <= x + d["x"] < 64 and 0 <= y + d["y"] < 64, d)
            self.assertTrue(all(0 <= x < 64 and 0 <= y < 64 for x, y in at.values()))
            self.assertFalse(set(drops) & (set(range(7000, 17000)) | set(range(8000, 9000))))

    async def listen(self, game):
        self.echoes = set()
        while True:
            message = await game.receive()
            if message.get("Type") == "Ping":
                self.echoes.add(message.get("Time"))

    async def echo(self, game, time):
        """Waits until the listener heard the Ping's echo."""
        while time not in getattr(self, "echoes", ()):
            await asyncio.sleep(0.005)


if __name__ == "__main__":
    unittest.main()
