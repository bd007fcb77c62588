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
import base64
import json
import time
import unittest
import zlib

import websockets

from devserver_case import DevServerCase

VERSION = "4.1.11"
PLAYER, ANN, RAT = 1002, 5101, 5001
LIMIT = 20  # seconds: a failed run ends, a passing one never waits for it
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

    def server_output(self):
        self.server.terminate()
        self.server.wait()
        return self.server.stdout.read()

    async def converse(self):
        async with websockets.connect("ws://127.0.0.1:%d" % self.lobby) as socket:
            pings = 0
            heard = []  # every Deltas event, in order

            async def send(message):
                await socket.send(json.dumps(message))

            async def receive():
                message = json.loads(await socket.recv())
                if message.get("Type") == "Deltas":
                    heard.extend(message["deltas"])
                return message

            async def answer(request, events):
                """The request's events of these kinds, up to the echo of a
                Ping sent after it."""
                nonlocal pings
                pings += 1
                start = len(heard)
                await send(request)
                await send({"Type": "Ping", "Time": pings})
                while True:
                    message = await receive()
                    if message.get("Type") == "Ping" and message.get("Time") == pings:
                        return [d for d in heard[start:] if d.get("event") in events]

            await send({"Type": "ReqChar", "version": VERSION, "character": 2})
            parts = {}
            while True:
                message = await receive()
                if message.get("Type") == "Chunked":
                    parts[message["i"]] = message["subStr"]
                    if len(parts) == message["of"]:
                        text = "".join(parts[i] for i in sorted(parts))
                        start_up = json.loads(zlib.decompress(base64.b64decode(text[1:])))
                if message.get("Type") == "World":
                    break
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
            self.assertEqual(await answer({"Type": "changePwd", "pwd": SECRET}, ("updateName", "showMessages")), [])

            # A Chat line comes back as the character's; Ann speaks.
            said = await answer({"Type": "Chat", "textual": "hello [c_red]x"}, ("showMessages",))
            self.assertIn({"event": "showMessages", "entityId": PLAYER, "worldInd": 0, "textual": "hello [c_red]x"},
                          said)
            while not any(d.get("event") == "showMessages" and d.get("entityId") == ANN for d in heard):
                await receive()

            # The practice rat falls: a kill for the task.
            kills = await answer({"Type": "Attack", "id": RAT}, ("taskKill",))
            self.assertEqual(kills, [{"event": "taskKill", "entityId": PLAYER, "task": 1}])


if __name__ == "__main__":
    unittest.main()
