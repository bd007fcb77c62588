#!/usr/bin/python3
"""The development server's quest lines, heard as the game hears them: the
quest NPCs and books stand east of the start; the character starts with
marks 1 and 26 and quests 1 and 32 (each quest NPC has a dialogue to show);
each line's requests set the records its NPCs read
next, played through in order (the barbarian tests and Odin, the soul
chain, Raamuzah, Jungla); a start request leaves a started line alone;
"/mark N false" and "/quest N" grant the stages set by other means. Run
with the path of tools/devserver/devserver.py.
"""
import asyncio
import unittest

import websockets

from devserver_case import DevServerCase, GameSocket

BRENNA = 1002
LIMIT = 120  # seconds, room for a loaded machine: a failed run ends, a passing one never waits for it


def marks(*pairs):
    return [{"id": i, "allow": a} for i, a in pairs]


def quests(*pairs):
    return [{"id": i, "opened": o} for i, o in pairs]


class DevServerQuestsTest(DevServerCase):
    def test_quest_lines_play_through(self):
        asyncio.run(asyncio.wait_for(self.converse(), LIMIT))
        printed = self.server_output()
        self.assertIn('devserver: RaamuzahQuest {"idQuest": 1}', printed)
        self.assertIn("devserver: /mark 20 true", printed)

    async def converse(self):
        async with websockets.connect("ws://127.0.0.1:%d" % self.lobby) as socket:
            game = GameSocket(socket)

            async def answer(request):
                """The updateAccess and updateQuests events of a request."""
                return await game.answer(request, ("updateAccess", "updateQuests"))

            async def step(request):
                return await answer({"Type": request} if isinstance(request, str) else request)

            async def chat(line):
                return await answer({"Type": "Chat", "textual": line})

            start_up, world = await game.enter()
            me = start_up["character"]
            self.assertEqual((me["accessTeleport"], me["quests"]),
                             (marks((1, True), (26, True)), quests((1, True), (32, True))))
            npcs = {e["name"]: (e["entityId"], e["x"], e["y"], e["sprite"])
                    for e in world["entities"] if 5301 <= e["entityId"] <= 5317}
            self.assertEqual(npcs["Vili"], (5301, 20, 4, "sprNpcQuest"))
            self.assertEqual(npcs["Nhir The Priest"], (5308, 34, 4, "sprNpcQuest"))
            self.assertEqual(npcs["Dallas"], (5309, 20, 7, "sprNpcQuest"))
            self.assertEqual(npcs["Azzael"], (5312, 26, 7, "sprNpcQuest"))
            self.assertEqual(npcs["Book1"], (5313, 28, 7, "sprNpcBook"))
            self.assertEqual(npcs["Book5"], (5317, 36, 7, "sprNpcBook"))
            self.assertEqual(len(npcs), 17)

            # The barbarian tests and Odin's chapters, each step the next mark.
            access = await chat("/mark 20")
            self.assertEqual(access[0], {"event": "updateAccess", "entityId": BRENNA, "inv": access[0]["inv"],
                                         "accessTeleport": marks((1, True), (26, True), (20, True)),
                                         "msg": "You got the mark 20."})
            self.assertIsInstance(access[0]["inv"], list)
            for request, mark in (("BarbarianTest2Start", 21), ("BarbarianTest3", 22), ("OdinQuest1", 24),
                                  ("OdinQuest3", 27)):
                got = await step(request)
                self.assertEqual([d["event"] for d in got], ["updateAccess"], request)
                self.assertEqual(got[0]["accessTeleport"][-1], {"id": mark, "allow": True}, request)
                self.assertEqual(got[0]["msg"], "Your quest log has been updated.", request)
            self.assertEqual(await step("OdinQuest3"), [], "a mark already held changes nothing")
            self.assertEqual(await step("OdinQuest2"), [], "mark 26 is held from the start")

            # The soul chain; quest 32, granted by other means, is held from the start.
            self.assertEqual(await chat("/quest 32"), [])
            for request, quest in (("itemQuestCheckInferna1", 28), ("itemQuestCheckInferna2", 30),
                                   ("itemQuestCheckInferna3", 31), ("itemQuestCheckInferna4", 33)):
                got = await step(request)
                self.assertEqual([d["event"] for d in got], ["updateQuests"], request)
                self.assertEqual(got[0]["quests"][-1], {"id": quest, "opened": True}, request)
            self.assertEqual([q["id"] for q in got[0]["quests"]], [1, 32, 28, 30, 31, 33])

            # Raamuzah: the start, Dallas's goblets (idQuest as the game writes
            # it), Moraks's start and his items; a second start changes nothing.
            got = await step("questLogStartRaamuzah")
            self.assertEqual(got[0]["accessTeleport"][-1], {"id": 7, "allow": False})
            self.assertEqual(got[0]["msg"], "A new quest has been added to your quest log.")
            self.assertEqual(await step("RaamuzahQuest"), [], "no idQuest, no answer")
            got = await answer('{"Type":"RaamuzahQuest","idQuest":1.0}')
            self.assertEqual(got[0]["accessTeleport"][-2:], marks((7, True), (8, False)))
            self.assertEqual(await step("questLogStartRaamuzah"), [])
            got = await step("questLogBosses")
            self.assertEqual(got[0]["quests"][-1], {"id": 26, "opened": False})
            got = await step({"Type": "RaamuzahQuest", "idQuest": 2})
            self.assertEqual(got[0]["quests"][-1], {"id": 26, "opened": True})
            self.assertEqual(await step("questLogBosses"), [])

            # Jungla: each delivery allows its mark and opens the next.
            got = await step("questLogStartJungla")
            self.assertEqual(got[0]["accessTeleport"][-1], {"id": 2, "allow": False})
            for request, opened in (("itemQuestCheckJungla1", 3), ("itemQuestCheckJungla2", 4),
                                    ("itemQuestCheckJungla3", 5)):
                got = await step(request)
                held = {m["id"]: m["allow"] for m in got[0]["accessTeleport"]}
                self.assertEqual((held[opened - 1], held[opened]), (True, False), request)
            got = await step("itemQuestCheckJungla4")
            self.assertEqual(got[0]["accessTeleport"][-1], {"id": 6, "allow": True})

            # "/mark N false" sets a held mark back; a wrong word is dropped.
            got = await chat("/mark 6 false")
            self.assertEqual(got[0]["accessTeleport"][-1], {"id": 6, "allow": False})
            self.assertEqual(await chat("/mark 6 maybe"), [])
            self.assertEqual(await chat("/mark x"), [])


if __name__ == "__main__":
    unittest.main()
