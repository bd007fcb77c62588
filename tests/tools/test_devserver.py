#!/usr/bin/python3
"""The development server's answers to pickups and party requests, heard
as the game hears them: the server started on ports the system chooses,
a character signed in over the game WebSocket and moved by Input.

Each wait is for a message; the time limit only ends a run that would
otherwise hang. Background traffic (the recovery ticks, the walks, the
Warlock) is skipped by kind. A request's answer is told apart from
silence by a Ping sent after it: the server answers in order, so what
comes before the echoed Ping is all the request got.
"""
import asyncio
import json
import subprocess
import sys
import unittest

import websockets

SERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "tools/devserver/devserver.py"
VERSION = "4.1.11"
WEST, EAST = 4, 0
GOLD_DROP, POTION_DROP = 5107, 5108
LIMIT = 20  # seconds: a failed run ends, a passing one never waits for it


class DevServerPeopleTest(unittest.TestCase):
    def setUp(self):
        self.server = subprocess.Popen(
            ["/usr/bin/python3", SERVER, "--web-port", "0", "--lobby-port", "0", "--chat-every", "3600",
             "--walk-every", "3600", "--respawn-every", "3600"],
            stdout=subprocess.PIPE, text=True)
        line = self.server.stdout.readline()
        self.assertIn("game server on 127.0.0.1:", line)
        self.lobby = int(line.rsplit(":", 1)[1])

    def tearDown(self):
        self.server.terminate()
        self.server.wait()
        self.server.stdout.close()

    def test_pickups_take_the_drops_in_reach_once_and_the_leader_leaves_and_disbands(self):
        asyncio.run(asyncio.wait_for(self.converse(), LIMIT))

    async def converse(self):
        async with websockets.connect("ws://127.0.0.1:%d" % self.lobby) as socket:
            pings = 0

            async def send(message):
                await socket.send(json.dumps(message))

            async def answer(request):
                """The events the server sends for the request, up to the
                echo of a Ping sent after it (other Deltas left out)."""
                nonlocal pings
                pings += 1
                await send(request)
                await send({"Type": "Ping", "Time": pings})
                events = []
                while True:
                    message = json.loads(await socket.recv())
                    if message.get("Type") == "Ping" and message.get("Time") == pings:
                        return events
                    if message.get("Type") == "Deltas":
                        events += [d for d in message["deltas"]
                                   if d.get("event") in ("itemInvPickup", "partyLeave", "partyDisband")
                                   or d.get("event") == "delete" and d.get("entityId") in (GOLD_DROP, POTION_DROP)]

            await send({"Type": "ReqChar", "version": VERSION, "character": 2})
            while True:
                message = json.loads(await socket.recv())
                if message.get("Type") == "World":
                    break
            player = 1002
            drops = {e["entityId"]: e for e in message["entities"] if e.get("type") == 4}
            self.assertEqual(drops[GOLD_DROP]["itemId"], 0)
            self.assertEqual(drops[GOLD_DROP]["amount"], 150)
            self.assertEqual(drops[POTION_DROP]["amount"], 3)
            ann = next(e for e in message["entities"] if e.get("name") == "Ann")
            self.assertEqual(ann["partyId"], player)

            # Three tiles from the drops (a gap of 64 px): nothing taken,
            # the answer empty.
            await answer({"Type": "Input", "face": WEST})
            self.assertEqual(await answer({"Type": "ItemInvPickup"}), [
                {"event": "itemInvPickup", "entityId": player, "inv": [], "bank": 0}])
            # Back at the start, two tiles away: the squares 32 px apart are
            # within reach. Both drops go, the gold to the bank, the potions
            # to the inventory; a second pickup finds nothing.
            await answer({"Type": "Input", "face": EAST})
            self.assertEqual(await answer({"Type": "ItemInvPickup"}), [
                {"event": "delete", "entityId": GOLD_DROP}, {"event": "delete", "entityId": POTION_DROP},
                {"event": "itemInvPickup", "entityId": player, "inv": [{"id": 7, "amt": 3, "rarity": 0}],
                 "bank": 150}])
            self.assertEqual(await answer({"Type": "ItemInvPickup"}), [
                {"event": "itemInvPickup", "entityId": player, "inv": [], "bank": 0}])

            # The character leads its party: leaving disbands it; once out,
            # a second request is not answered.
            self.assertEqual(await answer({"Type": "PartyLeave"}), [
                {"event": "partyLeave", "entityId": player}, {"event": "partyDisband", "partyId": player}])
            self.assertEqual(await answer({"Type": "PartyLeave"}), [])

            # A new start-up lays the drops and the party anew.
            await send({"Type": "ReqChar", "version": VERSION, "character": 2})
            self.assertEqual(await answer({"Type": "PartyLeave"}), [
                {"event": "partyLeave", "entityId": player}, {"event": "partyDisband", "partyId": player}])
            self.assertEqual([e["event"] for e in await answer({"Type": "ItemInvPickup"})],
                             ["delete", "delete", "itemInvPickup"])


if __name__ == "__main__":
    unittest.main()
