#!/usr/bin/python3
"""The development server's answers to pickups, party requests and
appearance changes, and the rat's gold, heard
as the game hears them: the server started on ports the system chooses,
a character signed in over the game WebSocket and moved by Input.

Each wait is for a message; the time limit only ends a run that would
otherwise hang. Background traffic (the recovery ticks, the walks, the
Warlock) is skipped by kind. A request's answer is told apart from
silence by a Ping sent after it: the server answers in order, so what
comes before the echoed Ping is all the request got.
"""
import asyncio
import base64
import json
import unittest
import zlib

import websockets

from devserver_case import DevServerCase

VERSION = "4.1.11"
WEST, EAST = 4, 0
GOLD_DROP, POTION_DROP = 5107, 5108
LIMIT = 120  # seconds, room for a loaded machine: a failed run ends, a passing one never waits for it


async def events_of(socket, request, ping, keep):
    """The Deltas events the server sends for the request that keep(event)
    holds for, up to the echo of a Ping numbered ping sent after it."""
    await socket.send(json.dumps(request))
    await socket.send(json.dumps({"Type": "Ping", "Time": ping}))
    events = []
    while True:
        message = json.loads(await socket.recv())
        if message.get("Type") == "Ping" and message.get("Time") == ping:
            return events
        if message.get("Type") == "Deltas":
            events += [d for d in message["deltas"] if keep(d)]


class DevServerPeopleTest(DevServerCase):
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
                return await events_of(socket, request, pings, lambda d: (
                    d.get("event") in ("itemInvPickup", "partyLeave", "partyDisband")
                    or d.get("event") == "delete" and d.get("entityId") in (GOLD_DROP, POTION_DROP)))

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
            untouched = await answer({"Type": "ItemInvPickup"})
            start_inv = untouched[0]["inv"]
            self.assertEqual(untouched, [
                {"event": "itemInvPickup", "entityId": player, "inv": start_inv, "bank": 0}])
            self.assertEqual(len(start_inv), 17)
            potions = next(s["amt"] for s in start_inv if s["id"] == 7)
            # Back at the start, two tiles away: the squares 32 px apart are
            # within reach. Both drops go, the gold to the bank, the potions
            # to the inventory; a second pickup finds nothing.
            await answer({"Type": "Input", "face": EAST})
            self.assertEqual(await answer({"Type": "ItemInvPickup"}), [
                {"event": "delete", "entityId": GOLD_DROP}, {"event": "delete", "entityId": POTION_DROP},
                {"event": "itemInvPickup", "entityId": player,
                 "inv": [dict(s, amt=potions + 3) if s["id"] == 7 else s for s in start_inv], "bank": 150}])
            again = await answer({"Type": "ItemInvPickup"})
            self.assertEqual(again[0]["bank"], 0)
            self.assertEqual(len(again[0]["inv"]), 17)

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

    def test_outfits_colours_and_the_rats_gold(self):
        asyncio.run(asyncio.wait_for(self.appearance(), LIMIT))

    async def appearance(self):
        """Seven outfits, the third not available; ChangeOutfit answers
        outfitSelect for an available outfit only (one bought in the store
        too), ChangeColour answers
        colour for four colour numbers only; the rat falls with 100 gold on
        its tile, which the pickup takes with the other drops."""
        async with websockets.connect("ws://127.0.0.1:%d" % self.lobby) as socket:
            await socket.send(json.dumps({"Type": "ReqChar", "version": VERSION, "character": 2}))
            parts = {}
            while True:
                message = json.loads(await socket.recv())
                if message.get("Type") == "Chunked" and message.get("key") == "ResChar":
                    parts[message["i"]] = message["subStr"]
                if message.get("Type") == "World":
                    break
            text = "".join(parts[i] for i in sorted(parts))
            outfits = json.loads(zlib.decompress(base64.b64decode(text[1:])))["character"]["outfits"]
            self.assertEqual(len(outfits), 7)
            self.assertEqual([o["available"] for o in outfits], [True, True, False, True, True, True, True])
            player = 1002
            pings = iter(range(1, 100))
            kinds = ("outfitSelect", "colour", "itemInvPickup", "create")

            async def answer(request):
                return await events_of(socket, request, next(pings), lambda d: d.get("event") in kinds)

            self.assertEqual(await answer({"Type": "ChangeOutfit", "outfit": "mage"}), [])
            self.assertEqual(await answer({"Type": "ChangeOutfit", "outfit": "knight"}), [
                {"event": "outfitSelect", "entityId": player, "outfit": "knight"}])
            # Bought in the store, an outfit is worn from then on: the mage
            # the list holds unavailable, the slayer it does not hold.
            for product, outfit in (("Mage Outfit", "mage"), ("Slayer Outfit", "slayer")):
                self.assertEqual(await answer({"Type": "ChangeOutfit", "outfit": outfit}), [])
                await socket.send(json.dumps({"Type": "buyShop", "optionProduct": product}))
                self.assertEqual(await answer({"Type": "ChangeOutfit", "outfit": outfit}), [
                    {"event": "outfitSelect", "entityId": player, "outfit": outfit}])
            colours = {"feet_sprite_color": 1, "legs_sprite_color": 255, "body_sprite_color": 3,
                       "head_sprite_color": 4}
            self.assertEqual(await answer(dict(colours, Type="ChangeColour", legs_sprite_color="red")), [])
            self.assertEqual(await answer(dict(colours, Type="ChangeColour", outfit="knight")), [
                dict(colours, event="colour", entityId=player)])
            fell = await answer({"Type": "Attack", "id": 5001})
            self.assertEqual([d["entity"] for d in fell if d["event"] == "create"], [
                {"type": 4, "entityId": 5010, "worldInd": 0, "x": 12, "y": 10, "itemId": 0, "amount": 100}])
            picked = await answer({"Type": "ItemInvPickup"})
            self.assertEqual(picked[0]["bank"], 250)
            self.assertEqual(sum(s["amt"] for s in picked[0]["inv"] if s["id"] == 7), 8)


if __name__ == "__main__":
    unittest.main()
