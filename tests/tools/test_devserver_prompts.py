#!/usr/bin/python3
"""The development server's answers to the HUD's typed requests and its
hunting task, heard as the game hears them: changeName renames the
character once, createGuild answers the new guild, manageGuild and
changePwd get no answer, and changePwd's password is never printed; the
character's start-up data carries the rat task and an hour of bonus, the
practice rat's fall counts a kill, Ann speaks, and a Chat line comes back.

An answer is told apart from silence by a Ping sent after the request:
the server answers in order, so what comes before the echoed Ping is all
the request got. Run with the path of tools/devserver/devserver.py.
"""
import asyncio
import time
import unittest

import websockets

from devserver_case import DevServerCase, GameSocket

PLAYER, ANN, RAT = 1002, 5101, 5001
LIMIT = 120  # seconds, room for a loaded machine: a failed run ends, a passing one never waits for it
SECRET = "hunter2 is my password"


class DevServerPromptsTest(DevServerCase):
    CHAT_EVERY = "0.2"  # the speakers talk within the test

    def test_typed_requests_the_task_and_the_chat(self):
        asyncio.run(asyncio.wait_for(self.converse(), LIMIT))
        printed = self.server_output()
        self.assertIn('devserver: changeName {"opt": "Brenna Two"}', printed)
        self.assertIn('devserver: createGuild {"guild": "Gamma"}', printed)
        self.assertIn('devserver: manageGuild {"optionGuild": "Kick", "kick": "Bob"}', printed)
        self.assertIn('devserver: manageGuild {"optionGuild": "War Invite", "guildWar": "Beta", "frags": "10"}',
                      printed)
        self.assertNotIn("hunter2", printed)
        self.assertNotIn("changePwd", printed)

    async def converse(self):
        async with websockets.connect("ws://127.0.0.1:%d" % self.lobby) as socket:
            game = GameSocket(socket)
            answer = game.answer
            start_up, _ = await game.enter()
            character = start_up["character"]
            self.assertEqual(character["currentTask"], 3)
            self.assertEqual(character["taskKills"], 0)
            left = character["experienceBonus"] - time.time() * 1000
            self.assertTrue(3500 * 1000 < left <= 3600 * 1000, left)
            self.assertEqual(len(start_up["taskCollection"]), 12)
            self.assertEqual(start_up["taskCollection"][0], {"idTask": 3, "type": 1, "levelReq": 1,
                                                             "monster": {"name": ["Rat"]},
                                                             "reward": {"exp": 15, "gold": 3}})

            self.assertEqual(await answer({"Type": "changeName", "opt": "Brenna Two"}, ("updateName",)), [
                {"event": "updateName", "entityId": PLAYER, "name": "Brenna Two", "canChangeName": False}])
            self.assertEqual(await answer({"Type": "changeName", "opt": 7}, ("updateName",)), [])
            self.assertEqual(await answer({"Type": "createGuild", "guild": "Gamma"}, ("createGuild",)), [
                {"event": "createGuild", "entityId": PLAYER, "guild": {"name": "Gamma", "warmode": False},
                 "msg": "Guild created: Gamma"}])
            for request in ({"optionGuild": "Kick", "kick": "Bob"},
                            {"optionGuild": "War Invite", "guildWar": "Beta", "frags": "10"},
                            {"optionGuild": "War Invite", "guildWar": 1, "frags": "10"},
                            {"optionGuild": "Leave"}):
                self.assertEqual(await answer(dict(request, Type="manageGuild"), ("createGuild", "updateName")), [])
            # Nothing of the character's comes back (the speakers may talk
            # meanwhile, however long the round trip takes).
            heard = await answer({"Type": "changePwd", "pwd": SECRET}, ("updateName", "showMessages", "notifyClient"))
            self.assertEqual([e for e in heard if e.get("entityId") == PLAYER], [])

            # A Chat line comes back as the character's; Ann speaks.
            said = await answer({"Type": "Chat", "textual": "hello [c_red]x"}, ("showMessages",))
            self.assertIn({"event": "showMessages", "entityId": PLAYER, "worldInd": 0, "textual": "hello [c_red]x"},
                          said)
            while not any(d.get("event") == "showMessages" and d.get("entityId") == ANN for d in game.heard):
                await game.receive()

            # The practice rat falls: a kill for the task.
            kills = await answer({"Type": "Attack", "id": RAT}, ("taskKill",))
            self.assertEqual(kills, [{"event": "taskKill", "entityId": PLAYER, "task": 1}])


if __name__ == "__main__":
    unittest.main()
