#!/usr/bin/python3
"""The development server's answers to the account windows, heard as the
game hears them: buyShop answers storeProduct for a product of the store,
outfitBought for an outfit and errorShop for anything else; every Attack
answers antilogoutUpdate 65 s ahead; changePwd replaces the password the
web login takes, in memory only, and the server never prints it.

Run with the path of tools/devserver/devserver.py.
"""
import asyncio
import json
import os
import shutil
import tempfile
import time
import unittest
import urllib.error
import urllib.request

import websockets

from devserver_case import SERVER, VERSION, DevServerCase, GameSocket

PLAYER, RAT, DUMMY = 1002, 5001, 5002
LIMIT = 120  # seconds, room for a loaded machine: a failed run ends, a passing one never waits for it
NEW_PASSWORD = "n3w [c_red] p4ss"
SHOP_EVENTS = ("storeProduct", "outfitBought", "errorShop")


class DevServerAccountTest(DevServerCase):
    def setUp(self):
        # The server reads devserver.ini beside itself: a copy, so that the
        # test can tell that the file is never written.
        self.folder = tempfile.mkdtemp()
        for name in ("devserver.py", "devserver_accounts.py", "devserver.ini"):
            shutil.copy(os.path.join(os.path.dirname(SERVER), name), self.folder)
        self.ini = os.path.join(self.folder, "devserver.ini")
        with open(self.ini) as f:
            self.ini_text = f.read()
        self.start(os.path.join(self.folder, "devserver.py"))

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.folder)

    def login(self, password):
        body = json.dumps({"E": "player@example.com", "P": password, "V": VERSION}).encode()
        request = urllib.request.Request("http://127.0.0.1:%d/login" % self.web, data=body, method="POST")
        try:
            with urllib.request.urlopen(request, timeout=LIMIT) as answer:
                self.reply = json.loads(answer.read())
                return self.reply["Type"]
        except urllib.error.HTTPError as error:
            return json.loads(error.read())["Type"]

    def test_store_fight_and_password(self):
        self.assertEqual(self.login("player"), "GotAccount")
        # The character list shows the rows' last login as sent: a date.
        self.assertEqual([row["lastLogin"] for row in self.reply["accountId"]],
                         ["2023-11-14 22:13 UTC", "2023-11-14 22:21 UTC"])
        asyncio.run(asyncio.wait_for(self.converse(), LIMIT))
        self.assertEqual(self.login("player"), "WrongCredential")
        self.assertEqual(self.login(NEW_PASSWORD), "GotAccount")
        with open(self.ini) as f:
            self.assertEqual(f.read(), self.ini_text)
        printed = self.server_output()
        self.assertNotIn("n3w", printed)
        self.assertNotIn("changePwd", printed)

    async def converse(self):
        async with websockets.connect("ws://127.0.0.1:%d" % self.lobby) as socket:
            game = GameSocket(socket)

            async def answer(request, events=SHOP_EVENTS):
                return await game.answer(request, events)

            await game.enter()

            # The store, one row a product kind.
            rows = [
                ({"optionProduct": "x500 Great Mana Fluid"}, "storeProduct"),
                ({"optionProduct": "x100 Transferable Harlun Coins"}, "storeProduct"),
                ({"optionProduct": "Mage Outfit"}, "outfitBought"),
                ({"optionProduct": "Golden Throne"}, "errorShop"),
                ({"optionProduct": 7}, "errorShop"),
                ({}, "errorShop"),
            ]
            for fields, event in rows:
                events = await answer(dict(fields, Type="buyShop"))
                self.assertEqual([d["event"] for d in events], [event], fields)
                self.assertEqual(events[0]["entityId"], PLAYER)
                if event == "storeProduct":
                    self.assertIsInstance(events[0]["inv"], list)
                    self.assertIn(fields["optionProduct"], events[0]["msg"])
                if event == "outfitBought":
                    self.assertIn({"name": "mage", "available": True}, events[0]["outfits"])

            # Every Attack starts the fight anew, whatever it hits.
            for target in (DUMMY, RAT, 999999):
                before = time.time() * 1000
                fights = await answer({"Type": "Attack", "id": target}, ("antilogoutUpdate",))
                self.assertEqual(len(fights), 1, target)
                self.assertEqual(fights[0]["entityId"], PLAYER)
                self.assertTrue(before + 64000 <= fights[0]["antilogoutTime"] <= time.time() * 1000 + 65000)

            # An empty or non-text password changes nothing; a text does.
            for pwd in ("", 7, None):
                await answer({"Type": "changePwd", "pwd": pwd})
            self.assertEqual(self.login("player"), "GotAccount")
            self.assertEqual(await answer({"Type": "changePwd", "pwd": NEW_PASSWORD}, SHOP_EVENTS + ("showMessages",)), [])


if __name__ == "__main__":
    unittest.main()
