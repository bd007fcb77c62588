#!/usr/bin/python3
"""The development server's task NPCs, heard as the game hears them: Adam,
Omar and Arny stand east of the start; the character starts on the rat
task with five task points and idle daily tasks; the practice rat's fall
counts a kill, the gold is paid into the bank and another task starts; a
daily task runs and is delivered for a magic stone; the helmet is forged
from rarity 2 to 3; a boss challenge takes its task points. Run with the
path of tools/devserver/devserver.py.
"""
import asyncio
import unittest

import websockets

from devserver_case import DevServerCase, GameSocket

BRENNA = 1002
HELMET_ID, MAGIC_STONE_ID = 30, 110
LIMIT = 120  # seconds, room for a loaded machine: a failed run ends, a passing one never waits for it


class DevServerTasksTest(DevServerCase):
    def test_tasks_daily_tasks_and_forging(self):
        asyncio.run(asyncio.wait_for(self.converse(), LIMIT))
        printed = self.server_output()
        self.assertIn('devserver: completeTaskGold {}', printed)
        self.assertIn('devserver: taskStart {"taskSelected": 7}', printed)
        self.assertIn('devserver: taskBossChallenge {"challenge": "Easy"}', printed)

    async def converse(self):
        async with websockets.connect("ws://127.0.0.1:%d" % self.lobby) as socket:
            game = GameSocket(socket)
            answer = game.answer
            start_up, world = await game.enter()
            me = start_up["character"]
            names = {e.get("name"): e for e in world["entities"]}
            self.assertEqual([(names[n]["entityId"], names[n]["x"], names[n]["y"]) for n in ("Adam", "Omar", "Arny")],
                             [(5501, 20, 16), (5502, 22, 16), (5503, 24, 16)])
            self.assertEqual((me["currentTask"], me["taskPoints"]), (3, 5))
            self.assertEqual(me["dailyTasks"]["1"], {"type": "Medium", "toKill": -1, "killed": 0})
            self.assertEqual([d["type"] for d in start_up["dailyTasks"]], ["Easy", "Medium", "Difficult"])
            self.assertEqual(len(start_up["forgeItems"]), 6)
            self.assertEqual(sorted({t["type"] for t in start_up["taskCollection"]}), [1, 2, 3])
            rarity = {s["id"]: s.get("rarity") for s in me["inv"]}
            self.assertEqual((rarity[52], rarity[41], rarity[HELMET_ID]), (0, -1, 2))

            # The rat falls: one kill; the gold goes to the bank.
            kill = await answer({"Type": "Attack", "id": 5001}, ("taskKill",))
            self.assertEqual(kill[-1]["task"], 1)
            paid = await answer({"Type": "completeTaskGold"}, ("updateBank", "cancelTask", "updateTaskPoints"))
            self.assertEqual(paid, [
                {"event": "updateBank", "entityId": BRENNA, "bank": {"deposited": 1503}},
                {"event": "cancelTask", "entityId": BRENNA, "currentTask": -1, "taskKills": 0},
                {"event": "updateTaskPoints", "entityId": BRENNA, "tPoints": 6}])
            unpaid = await answer({"Type": "completeTaskExperience"}, ("notifyClient",))
            self.assertEqual(unpaid[0]["msg"], "You have no task.")
            self.assertEqual(await answer({"Type": "taskStart", "taskSelected": 7}, ("updateTask",)), [
                {"event": "updateTask", "entityId": BRENNA, "currentTask": 7, "taskKills": 0}])
            self.assertEqual(await answer({"Type": "taskStart", "taskSelected": 4}, ("updateTask",)), [])

            # A daily task runs, then is delivered for a stone.
            daily = await answer({"Type": "getDailyTask", "taskType": "Difficult"}, ("updateDailyTasks",))
            self.assertEqual(daily[0]["dailyTasks"]["2"], {"type": "Difficult", "toKill": 3, "killed": 0})
            done = await answer({"Type": "reportDailyTask", "taskType": "Difficult"}, ("updateInv", "updateDailyTasks"))
            self.assertEqual(done[0]["inv"][-1], {"id": MAGIC_STONE_ID, "amt": 1})
            self.assertEqual(done[1]["dailyTasks"]["2"]["toKill"], -1)

            # The helmet from rarity 2 to 3; an unknown stack is refused.
            helmet = {"id": HELMET_ID, "amt": 1, "rarity": 2}
            forged = await answer({"Type": "forgeRarity", "toForgeItemRarity": helmet}, ("updateInv",))
            self.assertEqual(next(s for s in forged[0]["inv"] if s["id"] == HELMET_ID)["rarity"], 3)
            refused = await answer({"Type": "forgeRarity", "toForgeItemRarity": {"id": 41, "rarity": -1}},
                                   ("notifyClient", "updateInv"))
            self.assertEqual(refused, [{"event": "notifyClient", "entityId": BRENNA, "msg": "This item cannot be forged."}])

            # Challenges: Easy costs 3 of 6, Hardcore is too dear.
            easy = await answer({"Type": "taskBossChallenge", "challenge": "Easy"}, ("notifyClient", "updateTaskPoints"))
            self.assertEqual([d.get("msg", d.get("tPoints")) for d in easy], ["The Easy challenge begins.", 3])
            dear = await answer({"Type": "taskBossChallenge", "challenge": "Hardcore"}, ("notifyClient", "updateTaskPoints"))
            self.assertEqual([d.get("msg", d.get("tPoints")) for d in dear], ["You need 30 task points.", 3])


if __name__ == "__main__":
    unittest.main()
