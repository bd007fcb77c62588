#!/usr/bin/python3
"""The development server's services and travel, heard as the game hears
them: Arvid starts unpromoted and Brenna promoted; the services' NPCs stand
east of the start; vocation, promotion, blessing, exchange and the sailing
requests answer their events; the chat commands set level, marks, quests
and premium, and "/home" brings the character back. Run with the path of
tools/devserver/devserver.py.
"""
import asyncio
import unittest

import websockets

from devserver_case import DevServerCase, GameSocket

ARVID, BRENNA = 1001, 1002
LIMIT = 120  # seconds, room for a loaded machine: a failed run ends, a passing one never waits for it


class DevServerServicesTest(DevServerCase):
    def test_services_and_travel(self):
        asyncio.run(asyncio.wait_for(self.converse(), LIMIT))
        printed = self.server_output()
        self.assertIn('devserver: VocationSelection "Druid"', printed)
        self.assertIn('devserver: buyBless "Protector Munir"', printed)
        self.assertIn('devserver: CitySelection "room_world16"', printed)
        self.assertIn("devserver: /home", printed)

    async def converse(self):
        for character, entity in ((1, ARVID), (2, BRENNA)):
            async with websockets.connect("ws://127.0.0.1:%d" % self.lobby) as socket:
                game = GameSocket(socket)
                answer = game.answer
                start_up, world = await game.enter(character)
                me = start_up["character"]
                names = {e.get("name"): e for e in world["entities"]}
                if entity == ARVID:
                    self.assertFalse(me["promotions"]["Advanced"]["bought"])
                    self.assertEqual(me["level"], 8)
                    self.assertEqual((names["Oraculum"]["x"], names["Oraculum"]["y"]), (22, 10))
                    self.assertEqual(names["Zaamaruh"]["entityId"], 5414)
                    self.assertEqual(await answer({"Type": "VocationSelection", "vocation": "Druid"},
                                                  ("updateVocation",)),
                                     [{"event": "updateVocation", "entityId": ARVID, "vocation": 16}])
                    level = await answer({"Type": "Chat", "textual": "/level 20"}, ("levelUp", "showMessages"))
                    self.assertEqual([(d["event"], d.get("level")) for d in level], [("levelUp", 20)])
                    promoted = await answer({"Type": "promotionAdvanced"}, ("promotionUpdate",))
                    self.assertTrue(promoted[0]["promotion"]["Advanced"]["bought"])
                    continue
                self.assertTrue(me["promotions"]["Advanced"]["bought"])
                blessed = await answer({"Type": "buyBless", "npcName": "Protector Munir"}, ("updateBless",))
                self.assertTrue(blessed[0]["bless"][3]["bought"])
                self.assertEqual(blessed[0]["gold"], {"deposited": max(0, 1500 - 200 * 31)})
                self.assertEqual(len(await answer({"Type": "exchangeItem", "optionExchanger": "Life"},
                                                  ("notifyClient",))), 1)
                sail = await answer({"Type": "CitySelection", "city": "room_world16"}, ("teleportEntity",))
                self.assertEqual(sail, [{"event": "teleportEntity", "entityId": BRENNA, "x": 10, "y": 10,
                                         "worldInd": 16}])
                self.assertEqual(await answer({"Type": "CitySelection", "city": "room_world5"}, ("teleportEntity",)), [])
                for kind, city, world_ind in (("CitySelectionInferna", "Asphodels", 30),
                                              ("CitySelectionInferna2", "Elysian", 32), ("passageInferna", None, 29)):
                    request = {"Type": kind} if city is None else {"Type": kind, "city": city}
                    self.assertEqual([d["worldInd"] for d in await answer(request, ("teleportEntity",))], [world_ind])
                marks = await answer({"Type": "Chat", "textual": "/mark 10"}, ("updateAccess",))
                self.assertEqual(marks[0]["accessTeleport"], [{"id": 1, "allow": True}, {"id": 26, "allow": True},
                                                              {"id": 10, "allow": True}])
                quests = await answer({"Type": "Chat", "textual": "/quest 40"}, ("updateQuests",))
                self.assertEqual(quests[0]["quests"], [{"id": 1, "opened": True}, {"id": 32, "opened": True},
                                                       {"id": 40, "opened": True}])
                premium = await answer({"Type": "Chat", "textual": "/premium 0"}, ("premium",))
                self.assertEqual(premium[0]["premium"], 0)
                home = await answer({"Type": "Chat", "textual": "/home"}, ("teleportEntity", "World"))
                self.assertEqual(home[0]["worldInd"], 0)
                self.assertIn("Frello", [e.get("name") for e in home[1]["entities"]])
                said = await answer({"Type": "Chat", "textual": "hello"}, ("showMessages",))
                self.assertIn("hello", [d["textual"] for d in said])


if __name__ == "__main__":
    unittest.main()
