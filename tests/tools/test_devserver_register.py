#!/usr/bin/python3
"""The development server keeps what it reports created, heard as the game
hears it: a registered account logs in (by e-mail address or user name)
with its first character, named after the user name; a character created
on the list is listed and enters the world; with a data folder both
outlast the server, their passwords kept only as salted hashes; names,
addresses and a full account are refused with the game's replies; a data
folder's file the server cannot read stops it and is left as it was.

Run with the path of tools/devserver/devserver.py.
"""
import asyncio
import json
import os
import shutil
import subprocess
import tempfile
import unittest
import urllib.error
import urllib.request

import websockets

from devserver_case import SERVER, VERSION, DevServerCase, GameSocket

LIMIT = 120  # seconds, room for a loaded machine: a failed run ends, a passing one never waits for it
EMAIL, USER, PASSWORD = "newcomer@example.com", "Newbie", "s3cret [c_red] pass"
PRESET = [["inv", 7, 5], ["inv", 11, 3], ["spells", 0, 1], ["inv", 13, 2], ["runes", 11, 3]] + [-4] * 7


class DevServerRegisterTest(DevServerCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.data = os.path.join(self.folder, "data")
        self.start(SERVER, "--data-dir", self.data)

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.folder)

    def restart(self, *extra):
        self.server_output()
        self.server.stdout.close()
        self.start(SERVER, *extra)

    def post(self, route, body):
        """The reply's HTTP status and body."""
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.web, route),
                                         data=json.dumps(body).encode(), method="POST")
        try:
            with urllib.request.urlopen(request, timeout=LIMIT) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read())

    def login(self, password=PASSWORD, email=EMAIL):
        """The rows of a login, or the reply's Type when it fails."""
        status, body = self.post("/login", {"E": email, "P": password, "V": VERSION})
        return body["accountId"] if status == 200 and body["Type"] == "GotAccount" else body["Type"]

    def names(self, rows):
        return [row["name"] for row in rows] if isinstance(rows, list) else rows

    def test_a_newcomer_registers_logs_in_creates_a_character_and_enters_the_world(self):
        self.assertEqual(self.login(), "WrongCredential")
        self.assertEqual(self.post("/register", {"E": EMAIL, "U": USER, "P": PASSWORD}), (200, {"Type": "CreationSuccess"}))
        rows = self.login()
        self.assertEqual(self.names(rows), [USER])
        self.assertEqual({k: rows[0][k] for k in ("level", "outfit")}, {"level": 1, "outfit": "Citizen"})
        self.assertEqual(set(rows[0]), {"id", "name", "level", "lastLogin", "outfit", "feet", "legs", "body", "head"})
        self.assertEqual(self.login("s3cret"), "WrongCredential")
        # The second login button sends the address field as the user name.
        status, body = self.post("/login", {"U": "newbie", "P": PASSWORD})
        self.assertEqual((status, self.names(body["accountId"])), (200, [USER]))

        # The list's "New" sends the last row's id.
        created = self.post("/createCharacter", {"createdCharacter": "Second", "accountId": rows[0]["id"]})
        self.assertEqual(created, (200, {"Type": "CreationCharacterSuccess"}))
        rows = self.login()
        self.assertEqual(self.names(rows), [USER, "Second"])
        self.assertEqual(len({row["id"] for row in rows} | {1, 2}), 4, "ids apart from the canned rows'")
        # The canned account is as it was.
        self.assertEqual(self.names(self.login("player", "player@example.com")), ["Arvid", "Brenna"])

        asyncio.run(asyncio.wait_for(self.enter(rows), LIMIT))
        self.assertEqual(self.login(), "WrongCredential")
        self.assertEqual(self.login("changed"), rows, "the password changed in the world")

        # A new server on the same folder knows both, and a character made
        # on the canned account; the file holds no password's text.
        self.assertEqual(self.post("/createCharacter", {"createdCharacter": "Third", "accountId": 2})[0], 200)
        self.restart("--data-dir", self.data)
        self.assertEqual(self.login("changed"), rows)
        self.assertEqual(self.names(self.login("player", "player@example.com")), ["Arvid", "Brenna", "Third"])
        with open(os.path.join(self.data, "accounts.json")) as f:
            text = f.read()
        for secret in (PASSWORD, "s3cret", "changed", '"player"'):
            self.assertNotIn(secret, text)
        stored = json.loads(text)["accounts"][0]["password"]
        self.assertEqual((len(stored["salt"]), len(stored["hash"])), (32, 64))
        self.assertEqual(oct(os.stat(os.path.join(self.data, "accounts.json")).st_mode & 0o777), "0o600")
        self.assertEqual(self.post("/register", {"E": "other@example.com", "U": "Other", "P": "x"})[0], 200)
        self.assertEqual(self.post("/register", {"E": "second@example.com", "U": "Other", "P": "x"}),
                         (409, {"Type": "UsernameExists"}))

        # Without a data folder nothing outlasts the server, and nothing
        # is written.
        self.restart()
        self.assertEqual(self.login(), "WrongCredential")
        self.assertEqual(self.post("/register", {"E": EMAIL, "U": USER, "P": PASSWORD})[0], 200)
        self.assertEqual(self.names(self.login()), [USER])
        self.restart("--data-dir", self.data)
        self.assertEqual(self.names(self.login("changed")), [USER, "Second"])

    async def enter(self, rows):
        """The new character enters as the game chooses it (by name); its
        account's hotkey bar and password are its own."""
        async with websockets.connect("ws://127.0.0.1:%d" % self.lobby) as socket:
            game = GameSocket(socket)
            await game.send({"Type": "ReqAccount", "accountId": rows, "version": VERSION})
            start_up, world = await game.enter("Second")
            character = start_up["character"]
            self.assertEqual((character["name"], character["level"]), ("Second", 1))
            self.assertEqual(character["entityId"], 1000 + rows[1]["id"])
            self.assertEqual(character["hotkeys"], PRESET)
            self.assertEqual(world["Type"], "World")
            bar = [["inv", 7, 5]] + [-4] * 11
            await game.answer({"Type": "HotkeyUpdate", "entityId": character["entityId"], "hotkeys": bar}, ())
            await game.answer({"Type": "changePwd", "pwd": "changed"}, ())
            start_up, _ = await game.enter(USER)
            self.assertEqual(start_up["character"]["hotkeys"], bar, "the account's bar")
            start_up, _ = await game.enter("Brenna")
            self.assertEqual(start_up["character"]["hotkeys"], PRESET, "the canned account's own")

    def test_names_addresses_and_a_full_account_are_refused(self):
        self.assertEqual(self.post("/register", {"E": EMAIL, "U": USER, "P": PASSWORD})[0], 200)
        first = self.login()[0]["id"]
        register = [
            ({"E": EMAIL, "U": "Fresh"}, 400, "MissingBody"),
            ({"E": EMAIL, "U": "Fresh", "P": ""}, 400, "MissingBody"),
            ({"E": "NewComer@Example.com", "U": "Fresh", "P": "x"}, 409, "EmailExists"),
            ({"E": "player@example.com", "U": "Fresh", "P": "x"}, 409, "EmailExists"),
            ({"E": "fresh@example.com", "U": "NEWBIE", "P": "x"}, 409, "UsernameExists"),
            ({"E": "fresh@example.com", "U": "Player", "P": "x"}, 409, "UsernameExists"),
            ({"E": "fresh@example.com", "U": "Brenna", "P": "x"}, 409, "UsernameExists"),
            ({"E": "fresh@example.com", "U": "Ab", "P": "x"}, 402, "WrongRegUsrName"),
            ({"E": "fresh@example.com", "U": "Abcdefghijk", "P": "x"}, 402, "WrongRegUsrName"),
            ({"E": "fresh@example.com", "U": "lowercase", "P": "x"}, 402, "WrongRegUsrName"),
            ({"E": "fresh@example.com", "U": "Ann Lee", "P": "x"}, 402, "WrongRegUsrName"),
            ({"E": "fresh@example.com", "U": "Ann1", "P": "x"}, 402, "WrongRegUsrName"),
            ({"E": "fresh@example.com", "U": "Åsa", "P": "x"}, 402, "WrongRegUsrName"),
            ({"E": "fresh @example.com", "U": "Fresh", "P": "x"}, 403, "WrongRegUsrEmail"),
            ({"E": "fresh+1@example.com", "U": "Fresh", "P": "x"}, 403, "WrongRegUsrEmail"),
            ({"E": "fresh.example.com", "U": "Fresh", "P": "x"}, 403, "WrongRegUsrEmail"),
            # A password UTF-8 cannot carry (a lone surrogate) is bad input.
            ({"E": "fresh@example.com", "U": "Fresh", "P": "a\ud800"}, 400, "MissingBody"),
        ]
        for body, status, kind in register:
            self.assertEqual(self.post("/register", body), (status, {"Type": kind}), body)
        self.assertEqual(self.post("/login", {"E": EMAIL, "P": "\udfff", "V": VERSION}), (400, {"Type": "MissingBody"}))
        create = [
            ({"createdCharacter": "Fresh"}, 400, "MissingBody"),
            ({"createdCharacter": "Fresh", "accountId": 999}, 400, "MissingBody"),
            ({"createdCharacter": "Fresh", "accountId": str(first)}, 400, "MissingBody"),
            ({"createdCharacter": "Fresh", "accountId": True}, 400, "MissingBody"),
            ({"createdCharacter": "N" * 39, "accountId": first}, 400, "MissingBody"),
            ({"createdCharacter": "fresh", "accountId": first}, 402, "WrongRegUsrName"),
            ({"createdCharacter": "Arvid", "accountId": first}, 409, "UsernameExists"),
            ({"createdCharacter": "Player", "accountId": first}, 409, "UsernameExists"),
            ({"createdCharacter": "Fresh", "accountId": first}, 200, "CreationCharacterSuccess"),
            ({"createdCharacter": "Fresher", "accountId": first}, 200, "CreationCharacterSuccess"),
            # Three rows: the list offers no free slot, and the server
            # makes no fourth.
            ({"createdCharacter": "Freshest", "accountId": first}, 409, "CharacterLimit"),
        ]
        for body, status, kind in create:
            self.assertEqual(self.post("/createCharacter", body), (status, {"Type": kind}), body)
        self.assertEqual(self.names(self.login()), [USER, "Fresh", "Fresher"])
        printed = self.server_output()
        self.assertIn('devserver: registered {"E": "%s", "U": "%s"}' % (EMAIL, USER), printed)
        self.assertNotIn(PASSWORD, printed)

    def test_a_change_it_cannot_save_is_refused_and_undone(self):
        self.assertEqual(self.post("/register", {"E": EMAIL, "U": USER, "P": PASSWORD})[0], 200)
        rows = self.login()
        # The file's new copy cannot be made (as root too): every save fails.
        os.mkdir(os.path.join(self.data, "accounts.json.new"))

        async def play():
            async with websockets.connect("ws://127.0.0.1:%d" % self.lobby) as socket:
                game = GameSocket(socket)
                await game.send({"Type": "ReqAccount", "accountId": rows, "version": VERSION})
                start_up, _ = await game.enter(USER)
                character = start_up["character"]
                notices = ("notifyClient",)
                told = await game.answer({"Type": "changePwd", "pwd": "changed"}, notices)
                self.assertEqual(told, [{"event": "notifyClient", "entityId": character["entityId"],
                                         "msg": "Your password could not be changed. Please try again later."}])
                bar = [["inv", 7, 5]] + [-4] * 11
                told = await game.answer({"Type": "HotkeyUpdate", "entityId": character["entityId"], "hotkeys": bar},
                                         notices)
                self.assertEqual(told, [{"event": "notifyClient", "entityId": character["entityId"],
                                         "msg": "Your hotkeys could not be saved. Please try again later."}])
                start_up, _ = await game.enter(USER)
                self.assertEqual(start_up["character"]["hotkeys"], PRESET, "the bar it had")

        asyncio.run(asyncio.wait_for(play(), LIMIT))
        self.assertEqual(self.login("changed"), "WrongCredential")
        self.assertEqual(self.names(self.login()), [USER], "the password it had")
        self.assertNotIn("HotkeyUpdate", self.server_output())
        self.start(SERVER)  # for tearDown

    def test_a_data_file_it_cannot_read_stops_the_server_and_stays(self):
        self.server_output()
        self.server.stdout.close()
        os.makedirs(self.data)
        for text in ("{not json", '{"accounts": [{"email": "a@b.c"}], "cannedCharacters": []}', "[]",
                     '{"accounts": [], "cannedCharacters": [{"id": 1, "name": "Arvid", "level": 1, "lastLogin": "",'
                     ' "outfit": "Citizen", "feet": 0, "legs": 0, "body": 0, "head": 0}]}',
                     '{"accounts": [{"email": "a@b.c", "user": "Abc", "password": {"salt": "%s", "hash": "%s"},'
                     ' "characters": [], "hotkeys": [["inv", 7]]}], "cannedCharacters": []}' % ("0" * 32, "0" * 64)):
            with open(os.path.join(self.data, "accounts.json"), "w") as f:
                f.write(text)
            run = subprocess.run(["/usr/bin/python3", SERVER, "--web-port", "0", "--lobby-port", "0",
                                  "--data-dir", self.data], capture_output=True, text=True, timeout=LIMIT)
            self.assertEqual(run.returncode, 1, text)
            self.assertEqual(run.stdout, "", text)
            self.assertTrue(run.stderr.startswith("devserver: cannot read %s" % os.path.join(self.data, "accounts.json")),
                            run.stderr)
            with open(os.path.join(self.data, "accounts.json")) as f:
                self.assertEqual(f.read(), text)
        self.start(SERVER)  # for tearDown


if __name__ == "__main__":
    unittest.main()
