#!/usr/bin/python3
"""The development server's answers to the inventory window's requests,
heard as the game hears them: drops from a stack onto the character's
tile, equipping, offers and the depot. A request's answer is told apart
from silence by a Ping sent after it (the server answers in order)."""
import asyncio
import json
import unittest

import websockets

from devserver_case import DevServerCase

VERSION = "4.1.11"
LIMIT = 120  # seconds, room for a loaded machine: a failed run ends, a passing one never waits for it
KINDS = ("updateInv", "create", "addOffert", "updateDepot", "offertSuccess")


class DevServerInventoryTest(DevServerCase):
    def test_drops_equips_offers_and_the_depot(self):
        asyncio.run(asyncio.wait_for(self.converse(), LIMIT))

    async def converse(self):
        async with websockets.connect("ws://127.0.0.1:%d" % self.lobby) as socket:
            pings = 0

            async def answer(request):
                nonlocal pings
                pings += 1
                await socket.send(json.dumps(request))
                await socket.send(json.dumps({"Type": "Ping", "Time": pings}))
                events = []
                while True:
                    message = json.loads(await socket.recv())
                    if message.get("Type") == "Ping" and message.get("Time") == pings:
                        return events
                    if message.get("Type") == "Deltas":
                        events += [d for d in message["deltas"] if d.get("event") in KINDS
                                   and not (d["event"] == "create" and d["entity"].get("type") != 4)]

            await socket.send(json.dumps({"Type": "ReqChar", "version": VERSION, "character": 2}))
            while json.loads(await socket.recv()).get("Type") != "World":
                pass
            player = 1002

            # Two of the five potions dropped: the stack keeps three, the
            # two lie on the character's tile.
            events = await answer({"Type": "ItemInvDrop", "slotInd": 0, "dropAmt": "2"})
            self.assertEqual([e["event"] for e in events], ["updateInv", "create"])
            inv, equip = events[0]["inv"], events[0]["equip"]
            self.assertEqual(len(inv), 17)
            self.assertEqual(inv[0], {"id": 7, "amt": 3})
            self.assertIn({"id": 40, "amt": 1500, "rarity": 1}, inv)
            self.assertEqual([s["id"] if isinstance(s, dict) else s for s in equip],
                             [57, -4, 21, 50, 51, -4, -4, 20, 40])
            drop = events[1]["entity"]
            self.assertEqual((drop["x"], drop["y"], drop["itemId"], drop["amount"]), (10, 10, 7, 2))
            # The number 1; more than the stack holds drops the stack.
            self.assertEqual(len(await answer({"Type": "ItemInvDrop", "slotInd": 0, "dropAmt": 1})), 2)
            events = await answer({"Type": "ItemInvDrop", "slotInd": 0, "dropAmt": "1000"})
            self.assertEqual(events[1]["entity"]["amount"], 2)
            self.assertEqual(events[0]["inv"][0]["id"], 11)
            # Amounts that are no whole number from 1 to 1000, and slots
            # that are none, get nothing.
            for bad in ({"slotInd": 0, "dropAmt": "0"}, {"slotInd": 0, "dropAmt": "1001"},
                        {"slotInd": 0, "dropAmt": "2x"}, {"slotInd": 0, "dropAmt": True},
                        {"slotInd": 99, "dropAmt": 1}, {"slotInd": "0", "dropAmt": 1}):
                self.assertEqual(await answer(dict(bad, Type="ItemInvDrop")), [], bad)

            # The helmet (now at 3) into its slot.
            events = await answer({"Type": "EquipItem", "slot": 3})
            self.assertEqual(events[0]["equip"][1], {"id": 30, "amt": 1})

            # 100 of the arrows offered at 5 each.
            arrows = next(s for s in events[0]["inv"] if s["id"] == 40)
            events = await answer({"Type": "addOffert", "itemId": arrows, "itemPrice": "5", "itemAmt": "100"})
            self.assertEqual(events[0]["offerts"], [{"item": 40, "amt": 100, "price": 5}])
            self.assertEqual(next(s for s in events[0]["inv"] if s["id"] == 40)["amt"], 1400)
            self.assertEqual(events[0]["entityId"], player)
            self.assertEqual(await answer({"Type": "addOffert", "itemId": arrows, "itemPrice": "5",
                                           "itemAmt": "9999"}), [])

            # Two spears into the depot, one back.
            spears = {"id": 41, "amt": 3}
            events = await answer({"Type": "addItemDepot", "itemId": spears, "itemAmt": "2"})
            self.assertEqual(events[0]["depot"][-1], {"id": 41, "amt": 2, "rarity": -1})
            events = await answer({"Type": "getItemDepot", "itemId": {"id": 41, "amt": 2}, "itemAmt": "1"})
            self.assertEqual(events[0]["depot"][-1], {"id": 41, "amt": 1, "rarity": -1})
            self.assertEqual(next(s for s in events[0]["inv"] if s["id"] == 41)["amt"], 2)
            self.assertEqual(await answer({"Type": "getItemDepot", "itemId": {"id": 99}, "itemAmt": "1"}), [])
            # Nobody sells here: a purchase is only printed.
            self.assertEqual(await answer({"Type": "buyOffert", "entityId": 5101, "offert": {"item": 7},
                                           "itemAmt": "1"}), [])


if __name__ == "__main__":
    unittest.main()
