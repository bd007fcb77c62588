#!/usr/bin/python3
"""The game's servers, played locally for development: the web API over
HTTP and the game server's WebSocket, both on 127.0.0.1 only.

The web API answers the game's routes (/login, /register, /recover,
/createCharacter, /online) with JSON replies; a login with the canned
account of devserver.ini answers GotAccount with its two characters and the
game server's port. A registration makes an account whose first character
bears the user name, and /createCharacter adds a character to the account
of the row id it names (devserver_accounts.py: the rules, the refusals);
both last as long as the server, and with --data-dir in that folder, so
that a new account logs in and its characters enter the world as the
canned ones do. The game server answers ReqChar with the character's
start-up data (255 items, 38 spells) as a compressed split message, then
World with the entities around the character, and echoes every Ping. Every message carries a running seq.
In the world a Chat line comes back to its speaker as a chat event, the
character beside the start and "Ann" each say a line every --chat-every
seconds, and an
Attack on the practice monster kills it and raises the player a level;
experience follows the game's level table (formulaVariation 50), the
character's experience counted into its level as the game counts it;
until then the server hits it every 2 s and heals it every 5 s (Deltas
damageEntity and healEntity), so that its numbers show. The character
starts hurt and recovers a point of each every second (charRecover); a
PvPSet moves its PvP mode on by one (pvpSet); every AttackUpdate is
printed ("devserver: AttackUpdate <id>"). Five monsters
stand around the start; all but the target dummy take a step of a seeded
walk every --walk-every seconds (Deltas of move events), and every
--respawn-every seconds the rat is deleted and created on another tile.
The character wears boots whose tag adds 1 to its speed and a weapon in
its weapon slot (a wand, or a sword with [character] weapon = melee), in
the "player" outfit with its guild "Alpha" and a white skull; with
[character] banned = true it is banned for an hour ("Testing"). An Input
moves the server's copy of the character one tile its way; an Attack on a
monster other than the practice monster takes 5 of its hit points
(damageEntity) and deletes it when none are left. The character carries
a potion, two runes and the items used by id, a helmet and a sword, and
knows three spells (a heal that hastes, a rune conjured from item 5, a
fire field): UseItem, UseItems, EquipItem and UseSpell are answered as
the server would (heal and one potion less, a fireball at the target, a
magic wall on the tile that goes after 20 s, coins, the item in its
equipment slot, the spell's effect, mana and haste). The hotkey bar starts
with the potion, both runes and the heal; a HotkeyUpdate keeps the bar the
game sends for the character's account, and the next ResChar returns it. A pushPlayer
moves that player (teleportEntity) to the tile when no one stands there. A Warlock shoots a
fireball at the character every 5 s and raises a wall beside itself
every 30 s. The game's
monsterStateCheck and Input messages are accepted and counted: GET
/counters on the web API answers them as JSON.

Prompts of the HUD: changeName answers updateName (the new name, no second
change), createGuild answers createGuild with the new guild and its notice,
manageGuild (Kick, Invite, War Invite) is printed only; each is printed as
"devserver: <Type> <fields as JSON>". changePwd is accepted and never
printed or kept. The character hunts rats (currentTask 3, the task list
naming "Rat") with an hour of experience bonus; the practice rat's fall
counts a kill (taskKill).

Character status: the character is a knight with two of three promotions,
three of five blessings, 40 premium coins, premium time for 12 days 5 hours,
1500 gold in the bank and two frags. A ranking request {option} answers a
ranking event with ten rows [value, vocation, name] of that category;
every monster killed by an Attack gives the character experience
(experienceGain).

People and pickups: the player "Ann" (in the character's party, which the
character leads) and a player named "Harlun" walk like the monsters;
"Bob" (guild "Beta" at war with "Alpha", red skull) stands; the NPCs "Depot", "Harlun"
and "Trader" stand near the start (the bankers "Enoi", "Zuhaah", "Zamuel"
and "Zamkra" a little north; see the NPCs' windows below), and two drops (150 gold, three potions)
lie two tiles from it. The character carries 17 stacks (1500 arrows among
them, equipment of every rarity) and wears an amulet, armour, a shield
and arrows; an ItemInvDrop takes the amount from the stack (updateInv)
and lays it on the character's tile (a drop's create); addOffert,
addItemDepot and getItemDepot are printed and answered (addOffert,
updateDepot), buyOffert is printed. An ItemInvPickup deletes the drops within 32 px of
the server's copy of the character and answers itemInvPickup; a
PartyLeave answers partyLeave for the character, and partyDisband while it
led the party.

Appearance: the character has seven outfits (the third not available); a
ChangeOutfit naming an available one answers outfitSelect, a ChangeColour
with four colour numbers answers colour. The rat drops 100 gold (item 0)
where it falls, picked up like the other drops.

Account: a buyShop naming a product of the supporter store answers
storeProduct (the inventory and a notice), one naming an outfit answers
outfitBought (the outfits with it available, and wearable from then on
for the rest of the session), anything else errorShop. A changePwd with a
non-empty text replaces the password of the character's account (never
printed; the canned account's in memory only, never written to the ini
file): the next web login needs the new one. Every Attack also answers
antilogoutUpdate, the
character's fight lasting until 65 s from now.

Other players: Bob sells three offers (tradeShop) and holds the Advanced
promotion. A Chat line that begins with "/" is a command, never echoed
(CHAT_COMMANDS, a table others extend): "/invite" has Bob invite the
character into his party (partyInvite). A PartyInvite of one of the people
answers, a second later, partyReply putting that player in the character's
party; PartyReply "accept" answers partyReply for the character (Bob's
party). A cancelOffert withdraws the offer at its position (updateSelling);
a buyOffert from Bob's offers with a whole amount within the offer answers
offertSuccess (the items and the gold) and Bob's updateSelling. After
entering, the character leads "Alpha" (rank 1) with a war invitation from
"Gamma" and a guild invitation from "Delta", and the member list holds
twelve of Alpha and four of other guilds (guildUpdateList); manageGuild
Kick and Invite answer the new list, "War accept", "War deny", "Join" and
"Deny" the character's guild or invitations (guildUpdate).

Map objects: a quest trigger's request (its Type, the clicking player's
instance id as an integer, the lever, goblet or statue number where its
kind has one) is printed and answered with a notice (notifyClient,
"Your request has been accepted."); the vocation chests' requests answer updateVocation,
the first-items chest updateInv with two more stacks; a fireDamage (a
field's position, onField true) hurts the character by 5 (damageEntity,
subType 0), at most once a second. A request with a wrongly typed member
gets no answer.

The busiest scene (--busiest, for the soak): beside all of the above, a
crowd of CROWD_MONSTERS monsters and CROWD_PLAYERS players stands in
sight of the start; every second each of them takes a step of the seeded
walk (the NPCs stand: the game gives them no walk, and a move of one is an
error there), two of the crowd say a line (numbered, so no two are
alike), a crowd player shoots a fireball at a monster and CROWD_HITS
monsters are hit (damageEntity). A monster with no hit points left is
deleted and leaves a drop of gold or potions (loot) on its tile; the drop
goes after CROWD_DROP_SECONDS and the monster comes back at its home
after CROWD_RESPAWN_SECONDS. Unless given, --chat-every and --walk-every
are 1 second there.

The virtual clock (--clock stdin): the server's time is the game's, not
the machine's. Every line the server reads on its standard input is a
time in seconds; the server's clock moves to it (never back), runs what
fell due and answers "devserver: clock <seconds>". Every timed thing (the
walks, the chat, the crowd, the WebSocket keep-alive) follows that clock,
so a client that steps its frames faster than real time sees the server
at the same speed; the end of the input stops the server.

Everything the game sends is checked where it enters: request and message
sizes, JSON, member kinds. Run: devserver.py [--web-port N] [--lobby-port N]
[--data-dir FOLDER] (port 0 lets the system choose); it prints one line with
both ports, then serves until it is stopped.
"""
import argparse
import asyncio
import base64
import configparser
import json
import math
import os
import random
import signal
import sys
import time
import zlib

import websockets

from devserver_accounts import Accounts, StoreError, password_matches, use_test_hash_cost

CLIENT_VERSION = "4.1.11"
MAX_REQUEST_BYTES = 64 * 1024
MAX_MESSAGE_BYTES = 64 * 1024
CHUNK_BYTES = 1024
MAX_CHAT_CHARS = 1024
BOOTS_ITEM_ID = 20
WAND_ITEM_ID = 21
SWORD_ITEM_ID = 22
ATTACK_DAMAGE = 5
BAN_MS = 60 * 60 * 1000
# Steps of the eight facings (0 east, counter-clockwise; y grows down).
FACING_STEPS = [(1, 0), (1, -1), (0, -1), (-1, -1), (-1, 0), (-1, 1), (0, 1), (1, 1)]
SPEAKER_ID = 5003
PRACTICE_MONSTER_ID = 5001
SPEAKER_LINES = ["Welcome to the village!", "Mind the rats by the well.", "[c_red]This is not red."]
ANN_ID = 5101
BOB_ID = 5102
ANN_LINES = ["Anyone up for a rat hunt?", "Level [12] and climbing!"]
# The hunting task of the character and its experience bonus.
RAT_TASK_ID = 3
TASKS_LISTS = [{"idTask": RAT_TASK_ID, "monster": {"name": ["Rat"]}}]
BONUS_MS = 60 * 60 * 1000
MAX_NAME_CHARS = 38
MANAGE_GUILD_FIELDS = {"Kick": ("kick",), "Invite": ("invite",), "War Invite": ("guildWar", "frags"),
                       "War accept": ("guild",), "War deny": ("guild",), "Join": ("guild",), "Deny": ("guild",),
                       "Leave": (), "Disband": ()}

CHARACTERS = [
    {"id": 1, "name": "Arvid", "level": 8, "lastLogin": "2023-11-14 22:13 UTC", "outfit": "Citizen",
     "feet": 0x203040, "legs": 0x804020, "body": 0x2020C0, "head": 0x80B0E0},
    {"id": 2, "name": "Brenna", "level": 31, "lastLogin": "2023-11-14 22:21 UTC", "outfit": "Citizen",
     "feet": 0x303030, "legs": 0x206020, "body": 0xC04020, "head": 0x90C0F0},
]


def load_account(path):
    parser = configparser.ConfigParser()
    if not parser.read(path):
        sys.exit("devserver: cannot read " + path)
    section = parser["account"]
    character = parser["character"] if parser.has_section("character") else {}
    weapon = str(character.get("weapon", "wand")).lower()
    return {"email": section.get("email", ""), "user": section.get("user", ""),
            "password": section.get("password", ""),
            "canChangeName": str(character.get("can_change_name", "true")).lower() == "true",
            "weapon": weapon if weapon in ("wand", "melee") else "wand",
            "banned": str(character.get("banned", "false")).lower() == "true"}


def say(line):
    """Prints a line for whoever started the server; one that stopped
    reading (a test reads only the ports) costs the line, not the game."""
    try:
        print(line, flush=True)
    except OSError:
        pass


def is_text(value, limit=256):
    """A non-empty string of at most `limit` characters that UTF-8 can
    carry: one holding a lone surrogate (JSON's "\\ud800") is no text."""
    if not (isinstance(value, str) and 0 < len(value) <= limit):
        return False
    try:
        value.encode()
    except UnicodeEncodeError:
        return False
    return True


def reply(status, body):
    text = json.dumps(body)
    reason = {200: "OK", 400: "Bad Request", 401: "Unauthorized", 404: "Not Found", 409: "Conflict",
              413: "Payload Too Large"}.get(status, "Status")
    return ("HTTP/1.1 %d %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
            "Connection: close\r\n\r\n%s" % (status, reason, len(text.encode()), text)).encode()


class Servers:
    def __init__(self, account, chat_every=15.0, walk_every=2.0, respawn_every=30.0, seed=55, busiest=False,
                 data_dir=None):
        # The ini file's settings of the characters; the accounts with
        # their passwords and characters are the store's.
        self.account = account
        self.accounts = Accounts(account, CHARACTERS, data_dir, say, valid_hotkeys)
        self.busiest = busiest
        self.lobby_port = 0
        self.chat_every = chat_every
        self.walk_every = walk_every
        self.respawn_every = respawn_every
        self.seed = seed
        # The game's reports, counted for the tests (GET /counters).
        self.counters = {"monsterStateCheck": 0, "Input": 0}

    # --- The web API.

    def route(self, method, path, body):
        if method == "GET" and path == "/online":
            return reply(200, {"Type": "online", "online": 1, "version": CLIENT_VERSION})
        if method == "GET" and path == "/counters":
            return reply(200, dict(self.counters, Type="counters"))
        if method != "POST":
            return reply(404, {"Type": "NoRoute"})
        try:
            request = json.loads(body.decode("utf-8"), parse_float=game_number) if body else None
        except (UnicodeDecodeError, ValueError):
            request = None
        if not isinstance(request, dict):
            return reply(400, {"Type": "MissingBody"})
        if path == "/login":
            return self.login(request)
        if path == "/register":
            if not all(is_text(request.get(k)) for k in ("E", "U", "P")):
                return reply(400, {"Type": "MissingBody"})
            status, kind = self.accounts.register(request["E"], request["U"], request["P"])
            if status == 200:
                say("devserver: registered %s" % json.dumps({"E": request["E"], "U": request["U"]}))
            return reply(status, {"Type": kind})
        if path == "/recover":
            if not is_text(request.get("E")):
                return reply(400, {"Type": "MissingBody"})
            return reply(200, {"Type": "PasswordReset"})
        if path == "/createCharacter":
            if not is_text(request.get("createdCharacter"), 38):
                return reply(400, {"Type": "MissingBody"})
            status, kind = self.accounts.create_character(request["createdCharacter"], request.get("accountId"))
            if status == 200:
                say("devserver: createCharacter %s" % json.dumps({"createdCharacter": request["createdCharacter"]}))
            return reply(status, {"Type": kind})
        return reply(404, {"Type": "NoRoute"})

    def login(self, request):
        password = request.get("P")
        if "E" in request:
            name, by = request.get("E"), "email"
            if request.get("V") != CLIENT_VERSION:
                return reply(200, {"Type": "WrongVersion"})
        else:
            name, by = request.get("U"), "user"
        if not is_text(name) or not is_text(password, MAX_PASSWORD_CHARS):
            return reply(400, {"Type": "MissingBody"})
        account = self.accounts.by_login(**{by: name})
        if account is None or not password_matches(account["password"], password):
            return reply(401, {"Type": "WrongCredential"})
        return reply(200, {"Type": "GotAccount", "accountId": account["characters"], "lobbyPort": self.lobby_port})

    async def http(self, reader, writer):
        try:
            head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 10)
            if len(head) > MAX_REQUEST_BYTES:
                raise ValueError
            lines = head.decode("latin-1").split("\r\n")
            method, path, _ = lines[0].split(" ", 2)
            length = 0
            for line in lines[1:]:
                name, _, value = line.partition(":")
                if name.strip().lower() == "content-length":
                    length = int(value.strip())
            if length < 0 or length > MAX_REQUEST_BYTES:
                writer.write(reply(413, {"Type": "MissingBody"}))
            else:
                body = await asyncio.wait_for(reader.readexactly(length), 10) if length else b""
                writer.write(self.route(method, path.split("?", 1)[0], body))
            await writer.drain()
        except (asyncio.TimeoutError, asyncio.IncompleteReadError, asyncio.LimitOverrunError,
                ValueError, ConnectionError):
            pass
        finally:
            writer.close()

    # --- The game server.

    async def game(self, socket, *_):
        seq = 0
        practice = None

        async def send(message):
            nonlocal seq
            message["seq"] = seq
            seq += 1
            await socket.send(json.dumps(message))

        async def send_split(key, message):
            text = "1" + base64.b64encode(zlib.compress(json.dumps(message).encode())).decode()
            pieces = [text[i:i + CHUNK_BYTES] for i in range(0, len(text), CHUNK_BYTES)]
            for i, piece in enumerate(pieces, 1):
                await send({"Type": "Chunked", "key": key, "i": i, "of": len(pieces), "subStr": piece})

        player = {"id": None, "level": 0, "speaker": None, "practice": None, "recover": None, "ratFell": False,
                  "walk": None, "x": 10, "y": 10, "monsterHp": {m["entityId"]: m["hp"] for m in MONSTERS},
                  "people": None, "party": None, "drops": {}, "people_at": {},
                  "warlock": None, "walls": set()}

        async def speak():
            line = 0
            while True:
                await asyncio.sleep(self.chat_every)
                await send({"Type": "Deltas", "deltas": [
                    {"event": "showMessages", "entityId": SPEAKER_ID, "worldInd": 0,
                     "textual": SPEAKER_LINES[line % len(SPEAKER_LINES)]},
                    {"event": "showMessages", "entityId": ANN_ID, "worldInd": 0,
                     "textual": ANN_LINES[line % len(ANN_LINES)]}]})
                line += 1

        try:
            await self.converse(socket, send, send_split, player, speak)
        except websockets.ConnectionClosedError:
            # The game went without its side of the close (or the server
            # shut down without waiting for it): the conversation is over.
            pass
        finally:
            for task in (player["speaker"], player["practice"], player["recover"], player["walk"], player["people"],
                         player["warlock"], player.get("crowd")):
                if task:
                    task.cancel()

    async def converse(self, socket, send, send_split, player, speak):
        async for data in socket:
            if len(data) > MAX_MESSAGE_BYTES:
                continue
            try:
                message = json.loads(data, parse_float=game_number)
            except (UnicodeDecodeError, ValueError):
                continue
            if not isinstance(message, dict):
                continue
            kind = message.get("Type")
            if kind == "Attack" and player["id"] is not None:
                await send({"Type": "Deltas", "deltas": [
                    {"event": "antilogoutUpdate", "entityId": player["id"], "antilogoutTime": now_ms() + ANTILOGOUT_MS}]})
            if kind == "Ping" and isinstance(message.get("Time"), (int, float)):
                await send({"Type": "Ping", "Time": message["Time"]})
            elif kind == "ReqChar":
                if message.get("version") != CLIENT_VERSION:
                    await send({"Type": "WrongVersion"})
                    continue
                row, account = self.accounts.character(message.get("character"))
                if row is None:
                    row, account = self.accounts.canned["characters"][0], self.accounts.canned
                player["account"] = account
                await send_split("ResChar", start_up_data(row, self.account["canChangeName"], self.account["weapon"],
                                                          self.account["banned"], account["hotkeys"]))
                player["x"], player["y"] = 10, 10
                player["id"], player["party"] = 1000 + row["id"], 1000 + row["id"]
                player["drops"] = {d["entityId"]: (d["x"], d["y"]) for d in PEOPLE_DROPS}
                player["people_at"] = {p["entityId"]: (p["x"], p["y"]) for p in PEOPLE_PLAYERS}
                await send({"Type": "World", "entities": [
                    e for e in WORLD_ENTITIES if not (player["ratFell"] and e["entityId"] == PRACTICE_MONSTER_ID)]
                    + people_entities(player["id"], player.get("bob_offers"))})
                # The character enters the world at the level its list shows.
                player["id"], player["level"] = 1000 + row["id"], row["level"]
                player["name"] = row["name"]
                player["experience"] = START_EXPERIENCE
                player["hp"], player["mp"], player["maxHp"], player["maxMp"] = START_HP, START_MP, MAX_HP, MAX_MP
                if not player["recover"]:
                    player["recover"] = asyncio.ensure_future(recover(send, player))
                if not player["speaker"]:
                    player["speaker"] = asyncio.ensure_future(speak())
                if not player["practice"]:
                    player["practice"] = asyncio.ensure_future(practice_monster(send))
                if not player["people"]:
                    player["people"] = asyncio.ensure_future(walk_people(send, player, random.Random(self.seed + 1),
                                                                         self.walk_every))
                if not player["walk"]:
                    player["walk"] = asyncio.ensure_future(
                        walk_monsters(send, random.Random(self.seed), self.walk_every, self.respawn_every))
                player["inv"] = [dict(slot) for slot in START_INV]
                player["outfits"] = [dict(o) for o in OUTFITS]
                player.update(task_values(), currentTask=RAT_TASK_ID, taskKills=0)
                await enter_social(send, player, row["name"])
                player["equip"] = list(start_equip(self.account["weapon"]))
                player["depot"] = [dict(slot) for slot in START_DEPOT]
                player["bank"], player["purse"] = 1500, START_PURSE
                if not player["warlock"]:
                    player["warlock"] = asyncio.ensure_future(warlock(send, player))
                if self.busiest and not player.get("crowd"):
                    crowd = Crowd(random.Random(self.seed + 2))
                    await send({"Type": "Deltas", "deltas": crowd.entered()})
                    player["crowd"] = asyncio.ensure_future(crowd.run(send))
            elif kind == "monsterStateCheck" and player["id"] is not None:
                if (is_id(message.get("entityId")) and isinstance(message.get("walking"), bool)
                        and isinstance(message.get("adjacent"), bool)):
                    self.counters["monsterStateCheck"] += 1
            elif kind == "Input" and player["id"] is not None:
                face = message.get("face")
                if isinstance(face, int) and not isinstance(face, bool) and 0 <= face <= 7:
                    self.counters["Input"] += 1
                    dx, dy = FACING_STEPS[face]
                    player["x"], player["y"] = player["x"] + dx, player["y"] + dy
            elif kind in ("ItemInvPickup", "PartyLeave") and player["id"] is not None:
                await people_request(kind, send, player)
            elif kind == "Chat" and player["id"] is not None and chat_command(message.get("textual")):
                await run_chat_command(send, player, message["textual"])
            elif kind in ("PartyInvite", "PartyReply", "cancelOffert") and player["id"] is not None:
                await social_answer(kind, send, player, message)
            elif kind == "Chat" and player["id"] is not None:
                textual = message.get("textual")
                if is_text(textual, MAX_CHAT_CHARS):
                    await send({"Type": "Deltas", "deltas": [
                        {"event": "showMessages", "entityId": player["id"], "worldInd": 0, "textual": textual}]})
            elif kind == "PvPSet" and player["id"] is not None and message.get("enable") in (0, 1, 2):
                await send({"Type": "Deltas", "deltas": [
                    {"event": "pvpSet", "entityId": player["id"], "enable": (int(message["enable"]) + 1) % 3}]})
            elif kind == "AttackUpdate" and player["id"] is not None:
                target = message.get("id")
                if target is None or isinstance(target, (int, float)):
                    say("devserver: AttackUpdate %s" % ("null" if target is None else "%g" % target))
            elif kind == "HotkeyUpdate" and player["id"] is not None:
                hotkeys = valid_hotkeys(message.get("hotkeys"))
                if hotkeys is not None and message.get("entityId") == player["id"]:
                    if self.accounts.set_hotkeys(player["account"], hotkeys):
                        say("devserver: HotkeyUpdate %s" % json.dumps(hotkeys))
                    else:
                        await send({"Type": "Deltas", "deltas": [
                            {"event": "notifyClient", "entityId": player["id"], "msg": HOTKEYS_NOT_SAVED}]})
            elif kind == "changePwd" and player["id"] is not None:
                # Never printed; kept as its hash (the canned account's in
                # memory only: its ini file is never written).
                if is_text(message.get("pwd"), MAX_PASSWORD_CHARS) \
                        and not self.accounts.set_password(player["account"], message["pwd"]):
                    await send({"Type": "Deltas", "deltas": [
                        {"event": "notifyClient", "entityId": player["id"], "msg": PASSWORD_NOT_CHANGED}]})
            elif kind in ("ActionShopNPC", "updateBank") and player["id"] is not None:
                await npc_request(kind, send, player, message)
            elif kind in SERVICE_KINDS and player["id"] is not None:
                await service_request(kind, send, player, message)
            elif kind in TASK_KINDS and player["id"] is not None:
                await task_request(kind, send, player, message)
            elif kind in QUEST_KINDS and player["id"] is not None:
                await quest_request(kind, send, player, message)
            elif kind == "buyShop" and player["id"] is not None:
                await send({"Type": "Deltas", "deltas": [store_answer(player, message.get("optionProduct"))]})
            elif kind in ("changeName", "createGuild", "manageGuild", "changePwd") and player["id"] is not None:
                await social_request(kind, send, player, message)
            elif (kind in ("ItemInvDrop", "addOffert", "addItemDepot", "getItemDepot", "buyOffert")
                  and player["id"] is not None):
                await drop_and_trade(send, player, kind, message)
            elif kind == "pushPlayer" and player["id"] is not None:
                await push_player(send, player, message)
            elif kind in ("ChangeOutfit", "ChangeColour") and player["id"] is not None:
                await appearance_request(kind, send, player, message)
            elif kind == "ranking" and player["id"] is not None:
                if message.get("option") in RANKING_OPTIONS:
                    rows = ranking_rows(message["option"], (player.get("name"), player["level"]))
                    await send({"Type": "Deltas", "deltas": [
                        {"event": "ranking", "entityId": player["id"], "rankList": rows}]})
            elif kind in ("UseItem", "UseItems", "EquipItem", "UseSpell") and player["id"] is not None:
                await use_items_and_spells(send, player, kind, message)
            elif (kind in QUEST_TYPES or kind in VOCATION_TYPES or kind in ("FirstItemsNew", "fireDamage")) \
                    and player["id"] is not None:
                await map_object_request(kind, send, player, message)
            elif (kind == "Attack" and player["id"] is not None and message.get("id") == PRACTICE_MONSTER_ID
                  and not player["ratFell"]):
                # It falls once: its hits and heals stop, and a second Attack
                # finds nothing.
                player["ratFell"] = True
                if player["practice"]:
                    player["practice"].cancel()
                player["taskKills"] = player.get("taskKills", 0) + 1
                player["drops"][RAT_GOLD["entityId"]] = (RAT_GOLD["x"], RAT_GOLD["y"])
                # Its experience: what is left of the character's level and
                # as much again into the next, so that it rises one level.
                rest = level_span(player["level"]) - player.get("experience", START_EXPERIENCE)
                gain = rest + min(PRACTICE_INTO_NEXT, level_span(player["level"] + 1) - 1)
                await send({"Type": "Deltas", "deltas": [
                    {"event": "delete", "entityId": PRACTICE_MONSTER_ID},
                    {"event": "create", "entity": dict(RAT_GOLD)}] + gain_experience(player, gain) + [
                    {"event": "taskKill", "entityId": player["id"], "task": player["taskKills"]}]})
            elif (kind == "Attack" and player["id"] is not None and is_id(message.get("id"))
                  and message["id"] != PRACTICE_MONSTER_ID and message["id"] in player["monsterHp"]):
                target = message["id"]
                player["monsterHp"][target] -= ATTACK_DAMAGE
                deltas = [{"event": "damageEntity", "entityId": target, "damage": ATTACK_DAMAGE, "buff": False}]
                if player["monsterHp"][target] <= 0:
                    del player["monsterHp"][target]
                    deltas.append({"event": "delete", "entityId": target})
                    deltas += gain_experience(player, KILL_EXPERIENCE)
                await send({"Type": "Deltas", "deltas": deltas})


# The map objects' requests: a quest trigger's Type with the clicking
# player's instance id (an integer) and, for levers, blood goblets and
# statues, its number; the vocation chests; the first items; a fire field's
# touch. A wrongly typed member gets no answer.
QUEST_TYPES = {
    "RaamuzahLevers": "idLever", "InfernaDemons": "idStatue", "FirstWeaponMage": None,
    "InquisitionQuest": "idStatue", "InfernaLevers2": "idLever", "RaamuzahGlobets": "idQuest", "Quest4": None,
    "Quest39": None, "5kQuest": None, "TaskBossEasy": None, "CrownBlue": None, "Quest26": None,
    "TaskBossMedium": None, "FirstWeaponKnight": None, "Quest34": None, "Access1": None, "WeaponsMedium": None,
    "InfernaLevers": "idLever", "Quest2": None, "Quest25": None, "BarbarianTest1": "idStatue",
    "TeleportPharaoh2": None, "Quest3": None, "Quest5": None, "Quest6": None, "Quest8": None, "Quest9": None,
    "Quest20": None, "Quest21": None, "Quest22": None, "Quest23": None, "Quest24": None, "Quest27": None,
    "Quest35": None, "Quest36": None, "Quest37": None, "Quest38": None, "Quest40": None,
    "QuestTrainWeapons": None, "InquisitionReward": None, "FirstWeaponPaladin": None, "10kQuest": None,
    "TaskBossHard": None, "TeleportPharaoh1": None, "LavaStone": None, "FillPoison": None, "InfernaFlower": None,
    "InfernaLevers3": None, "Lever5kGold": "idLever", "InfernaStatue": "idStatue", "YmirBoss": "idStatue",
    "BarbarianTest4": "idStatue", "WintaRuneCraft": "idStatue", "AnihilatorQuest": None,
}
VOCATION_TYPES = {"VocationKnightNew": 2, "VocationMageNew": 4, "VocationPaladinNew": 8, "VocationDruidNew": 16}
FIRST_ITEMS = [{"id": 3, "amt": 1}, {"id": 11, "amt": 5}]
FIRE_DAMAGE = 5
# What the character is told when a quest trigger's request is taken.
MAP_OBJECT_NOTICE = "Your request has been accepted."


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


async def map_object_request(kind, send, player, message):
    if kind == "fireDamage":
        if not (is_number(message.get("posX")) and is_number(message.get("posY"))
                and message.get("onField") is True):
            return
        now = time.monotonic()
        if now - player.get("fireAt", -10.0) < 1.0:
            return
        player["fireAt"] = now
        say("devserver: fireDamage %s" % json.dumps({"posX": message["posX"], "posY": message["posY"]}))
        await send({"Type": "Deltas", "deltas": [
            {"event": "damageEntity", "entityId": player["id"], "damage": FIRE_DAMAGE, "buff": False, "subType": 0}]})
        return
    if not is_id(message.get("playerId")):
        return
    extra = QUEST_TYPES.get(kind)
    if extra is not None and not is_number(message.get(extra)):
        return
    fields = {"playerId": message["playerId"]}
    if extra is not None:
        fields[extra] = message[extra]
    say("devserver: %s %s" % (kind, json.dumps(fields)))
    if kind in VOCATION_TYPES:
        await send({"Type": "Deltas", "deltas": [
            {"event": "updateVocation", "entityId": player["id"], "vocation": VOCATION_TYPES[kind]}]})
    elif kind == "FirstItemsNew":
        player["inv"] = player["inv"] + [dict(item) for item in FIRST_ITEMS]
        await send({"Type": "Deltas", "deltas": [inv_update(player)]})
    else:
        await send({"Type": "Deltas", "deltas": [
            {"event": "notifyClient", "entityId": player["id"], "msg": MAP_OBJECT_NOTICE}]})


async def social_request(kind, send, player, message):
    """The answers to the HUD's typed requests. Names, guild names and
    amounts arrive as texts; anything else is not answered. A new password
    is accepted and neither printed nor kept."""
    if kind == "changePwd":
        return
    if kind == "changeName":
        name = message.get("opt")
        if not is_text(name, MAX_NAME_CHARS):
            return
        say("devserver: changeName %s" % json.dumps({"opt": name}))
        await send({"Type": "Deltas", "deltas": [
            {"event": "updateName", "entityId": player["id"], "name": name, "canChangeName": False}]})
    elif kind == "createGuild":
        guild = message.get("guild")
        if not is_text(guild, MAX_NAME_CHARS):
            return
        say("devserver: createGuild %s" % json.dumps({"guild": guild}))
        await send({"Type": "Deltas", "deltas": [
            {"event": "createGuild", "entityId": player["id"], "guild": {"name": guild, "warmode": False},
             "msg": "Guild created: " + guild}]})
    elif kind == "manageGuild":
        fields = MANAGE_GUILD_FIELDS.get(message.get("optionGuild"))
        if fields is None or not all(is_text(message.get(f), MAX_NAME_CHARS) for f in fields):
            return
        say("devserver: manageGuild %s" % json.dumps(
            dict({"optionGuild": message["optionGuild"]}, **{f: message[f] for f in fields})))
        await guild_answer(send, player, message["optionGuild"], message)


# --- Other players: Bob's offers and party, the "/" chat commands and the
# character's guild.
BOB_ID = 5102
# Bob sells the training sword, potions and a wooden shield (item 52).
BOB_OFFERS = [{"item": SWORD_ITEM_ID, "price": 100, "amt": 2}, {"item": 7, "price": 40, "amt": 10},
              {"item": 52, "price": 250, "amt": 1}]
PARTY_REPLY_SECONDS = 1.0
GUILD_NAME = "Alpha"
GUILD_MEMBER_NAMES = ["Brenna", "Arvid", "Cedric", "Dagny", "Einar", "Freya", "Gunnar", "Hilde", "Ivar", "Jorunn",
                      "Knut", "Liv"]
OTHER_GUILD_MEMBERS = [["Bob", 40, 2, "yesterday", "Beta", 1], ["Mira", 33, 4, "today", "Beta", 3],
                       ["Odd", 20, 8, "today", "Gamma", 1], ["Pia", 18, 16, "last week", "Delta", 2]]
WAR_INVITATION = ["Gamma", 50]
GUILD_INVITATION = ["Delta"]

# The chat commands: a Chat line "/<name> [argument]" runs the command of
# that name with (send, player, argument); a line naming none is dropped.
# Neither is echoed. Others add their commands to the table.
CHAT_COMMANDS = {}


def chat_command(textual):
    """Whether a Chat line is a command (it begins with "/")."""
    return is_text(textual, MAX_CHAT_CHARS) and textual.startswith("/")


async def run_chat_command(send, player, textual):
    name, _, argument = textual[1:].partition(" ")
    command = CHAT_COMMANDS.get(name)
    if command:
        say("devserver: command /%s" % name)
        await command(send, player, argument.strip())


async def invite_from_bob(send, player, _argument):
    """/invite: Bob invites the character into his party."""
    player["invited_by"] = BOB_ID
    await send({"Type": "Deltas", "deltas": [{"event": "partyInvite", "entityId": player["id"], "partyId": BOB_ID}]})


CHAT_COMMANDS["invite"] = invite_from_bob


def person_level(name, own=None):
    """The level and vocation that a name has wherever the game shows it:
    the character playing (own: its name and current level) and the other
    character as the character list gives them (every character is a
    knight, 2), the people around the start as their records give them,
    and the other names of the guild and the ranking by their place in the
    guild's list."""
    if own and name == own[0]:
        return own[1], 2
    for row in CHARACTERS:
        if row["name"] == name:
            return row["level"], 2
    k = GUILD_MEMBER_NAMES.index(name) if name in GUILD_MEMBER_NAMES else len(GUILD_MEMBER_NAMES)
    level, vocation = 10 + 3 * k, [2, 4, 8, 16, 1][k % 5]
    for person in PEOPLE_PLAYERS + PEOPLE_NPCS + WORLD_ENTITIES:
        if person.get("type") == 1 and person["name"] == name and "level" in person:
            return person["level"], person.get("vocation", vocation)
    return level, vocation


def guild_members(name, level):
    """The member list: the character (the leader, at its level) and eleven
    more of Alpha, then four of other guilds."""
    others = [n for n in GUILD_MEMBER_NAMES if n != name][:len(GUILD_MEMBER_NAMES) - 1]
    members = [[name, level, 2, "0 days ago", GUILD_NAME, 1]]
    for k, other in enumerate(others, start=1):
        members.append([other, *person_level(other), "%d days ago" % k, GUILD_NAME, 2 + (k > 2)])
    return members + [list(m) for m in OTHER_GUILD_MEMBERS]


def guild_record(player):
    record = {"name": GUILD_NAME, "warmode": player.get("at_war") is not None, "rank": 1}
    if player.get("at_war"):
        record["enemy"] = player["at_war"]
    if player["war_invitations"]:
        record["warInv"] = [list(w) for w in player["war_invitations"]]
    return record


async def enter_social(send, player, name):
    """Bob's offers, the guild's member list, its war invitation and the
    character's guild invitation, sent once the character has entered."""
    player["bob_offers"] = player.get("bob_offers") or [dict(o) for o in BOB_OFFERS]
    player.setdefault("gold", 1500)
    player["members"] = guild_members(name, player["level"])
    player["war_invitations"] = [list(WAR_INVITATION)]
    player["guild_invitations"] = [list(GUILD_INVITATION)]
    await send({"Type": "Deltas", "deltas": [
        {"event": "guildUpdateList", "entityId": player["id"], "guild": player["members"]},
        {"event": "guildUpdate", "entityId": player["id"], "guild": guild_record(player)},
        {"event": "guildUpdate", "entityId": player["id"], "guildInv": player["guild_invitations"]}]})


async def social_answer(kind, send, player, message):
    """The other-player, party reply and offers windows' requests."""
    if kind == "PartyInvite":
        invited = message.get("entityId")
        if not is_id(invited) or invited not in player["people_at"]:
            return
        say("devserver: PartyInvite %d" % invited)
        party = player["party"] if player["party"] is not None else player["id"]

        async def accept():
            await asyncio.sleep(PARTY_REPLY_SECONDS)
            await send({"Type": "Deltas", "deltas": [{"event": "partyReply", "entityId": invited, "partyId": party}]})
        asyncio.ensure_future(accept())
    elif kind == "PartyReply":
        answer = message.get("partyReply")
        if answer not in ("accept", "reject"):
            return
        say("devserver: PartyReply %s" % answer)
        inviter = player.pop("invited_by", None)
        if answer == "accept" and inviter is not None:
            player["party"] = inviter
            await send({"Type": "Deltas", "deltas": [
                {"event": "partyReply", "entityId": player["id"], "partyId": inviter}]})
    elif kind == "cancelOffert":
        offers, position = player.get("offerts", []), message.get("position")
        if not is_id(position) or not 0 <= position < len(offers) or message.get("offertData") != offers[position]:
            return
        say("devserver: cancelOffert %d" % position)
        withdrawn = offers.pop(position)
        move_items([{"id": withdrawn["item"], "amt": withdrawn["amt"]}], player["inv"], 0, withdrawn["amt"])
        await send({"Type": "Deltas", "deltas": [
            {"event": "updateSelling", "entityId": player["id"], "offertsSeller": offers,
             "coinsSeller": player.get("gold", 0)}, inv_update(player)]})


async def buy_from_bob(send, player, message):
    """A purchase from one of Bob's offers: the amount whole and within the
    offer, the gold the character's."""
    offers, offer, amount = player.get("bob_offers", []), message.get("offert"), whole_amount(message.get("itemAmt"))
    if message.get("entityId") != BOB_ID or offer not in offers or amount is None:
        return
    index = offers.index(offer)
    cost = amount * offers[index]["price"]
    if not 1 <= amount <= offers[index]["amt"] or cost > player.get("gold", 0):
        return
    player["gold"] -= cost
    player["bob_gold"] = player.get("bob_gold", 0) + cost
    offers[index]["amt"] -= amount
    item = offers[index]["item"]
    if offers[index]["amt"] == 0:
        del offers[index]
    move_items([{"id": item, "amt": amount}], player["inv"], 0, amount)
    await send({"Type": "Deltas", "deltas": [
        {"event": "offertSuccess", "entityId": player["id"], "invChar": player["inv"], "coinsChar": player["gold"]},
        {"event": "updateSelling", "entityId": BOB_ID, "offertsSeller": offers, "coinsSeller": player["bob_gold"]}]})


async def guild_answer(send, player, option, message):
    """Kick and Invite answer the new member list; a war invitation's and a
    guild invitation's answers the character's guild or invitations."""
    members = player.get("members")
    if members is None:
        return
    if option == "Kick":
        player["members"] = [m for m in members if not (m[4] == GUILD_NAME and m[0] == message["kick"] and m[5] != 1)]
        await send({"Type": "Deltas", "deltas": [
            {"event": "guildUpdateList", "entityId": player["id"], "guild": player["members"]}]})
    elif option == "Invite":
        if not any(m[0] == message["invite"] for m in members):
            members.append([message["invite"], 1, 1, "never", GUILD_NAME, 3])
        await send({"Type": "Deltas", "deltas": [
            {"event": "guildUpdateList", "entityId": player["id"], "guild": members}]})
    elif option in ("War accept", "War deny"):
        if not any(w[0] == message["guild"] for w in player["war_invitations"]):
            return
        player["war_invitations"] = [w for w in player["war_invitations"] if w[0] != message["guild"]]
        if option == "War accept":
            player["at_war"] = message["guild"]
        await send({"Type": "Deltas", "deltas": [
            {"event": "guildUpdate", "entityId": player["id"], "guild": guild_record(player)}]})
    elif option in ("Join", "Deny"):
        if not any(v[0] == message["guild"] for v in player["guild_invitations"]):
            return
        player["guild_invitations"] = [v for v in player["guild_invitations"] if v[0] != message["guild"]]
        await send({"Type": "Deltas", "deltas": [
            {"event": "guildUpdate", "entityId": player["id"], "guildInv": player["guild_invitations"]}]})


# The people and pickups around the start (ids 5101 on); each person has a
# level, which the chat box shows beside the name.
PEOPLE_PLAYERS = [
    {"type": 1, "entityId": 5101, "worldInd": 0, "x": 12, "y": 8, "name": "Ann", "level": 24, "hp": 70, "maxHp": 100,
     "visible": True, "outfit": "player", "face": "S"},
    {"type": 1, "entityId": 5102, "worldInd": 0, "x": 14, "y": 12, "name": "Bob", "level": 40, "hp": 100, "maxHp": 100,
     "visible": True, "outfit": "knight", "face": "W", "guild": {"name": "Beta", "warmode": True, "enemy": "Alpha"},
     "pvp": {"enabled": 1, "timer": {"pvp": 1, "skullExpire": {"red": 1}, "frags": []}},
     "vocation": 2, "promotions": {"Advanced": {"bought": True}, "Superior": {"bought": False},
                                   "Exalted": {"bought": False}}},
    {"type": 1, "entityId": 5103, "worldInd": 0, "x": 6, "y": 12, "name": "Harlun", "level": 99, "hp": 100, "maxHp": 100,
     "visible": True, "outfit": "player", "face": "E"},
]
PEOPLE_NPCS = [
    {"type": 2, "entityId": 5104, "worldInd": 0, "x": 6, "y": 7, "name": "Depot", "sprite": "sprNpcDepot"},
    {"type": 2, "entityId": 5105, "worldInd": 0, "x": 8, "y": 6, "name": "Harlun", "sprite": "sprNpcHarlun"},
    {"type": 2, "entityId": 5106, "worldInd": 0, "x": 13, "y": 6, "name": "Trader", "sprite": "sprNpcTrader"},
    # The bankers.
    {"type": 2, "entityId": 5201, "worldInd": 0, "x": 8, "y": 3, "name": "Enoi", "sprite": "sprNpcBanker"},
    {"type": 2, "entityId": 5202, "worldInd": 0, "x": 10, "y": 3, "name": "Zuhaah", "sprite": "sprNpcBanker"},
    {"type": 2, "entityId": 5203, "worldInd": 0, "x": 12, "y": 3, "name": "Zamuel", "sprite": "sprNpcBanker"},
    {"type": 2, "entityId": 5204, "worldInd": 0, "x": 14, "y": 3, "name": "Zamkra", "sprite": "sprNpcBanker"},
]
POTION_ITEM_ID = 7
PEOPLE_DROPS = [
    {"type": 4, "entityId": 5107, "worldInd": 0, "x": 12, "y": 10, "itemId": 0, "amount": 150},
    {"type": 4, "entityId": 5108, "worldInd": 0, "x": 12, "y": 10, "itemId": POTION_ITEM_ID, "amount": 3},
]


def people_entities(player_id, bob_offers=None):
    """The people and drops of World: Ann in the character's party, Bob
    selling his offers."""
    people = [dict(p) for p in PEOPLE_PLAYERS]
    people[0]["partyId"] = player_id
    people[1]["tradeShop"] = [dict(o) for o in (BOB_OFFERS if bob_offers is None else bob_offers)]
    return people + [dict(n) for n in PEOPLE_NPCS] + [dict(d) for d in PEOPLE_DROPS]


def within_reach(player, tile):
    """A tile whose square lies within 32 px of the character's square."""
    gap_x = max(0, abs(tile[0] - player["x"]) - 1) * 32
    gap_y = max(0, abs(tile[1] - player["y"]) - 1) * 32
    return gap_x * gap_x + gap_y * gap_y <= 32 * 32


async def people_request(kind, send, player):
    if kind == "ItemInvPickup":
        taken = [d for d, tile in player["drops"].items() if within_reach(player, tile)]
        for d in taken:
            del player["drops"][d]
        deltas = [{"event": "delete", "entityId": d} for d in taken]
        # The game takes the event's inventory as the whole new one: the
        # potions join the character's stack of them (or a new one).
        inv = player["inv"]
        if 5108 in taken:
            move_items([{"id": POTION_ITEM_ID, "amt": 3, "rarity": 0}], inv, 0, 3)
        deltas.append({"event": "itemInvPickup", "entityId": player["id"], "inv": inv,
                       "bank": (150 if 5107 in taken else 0)
                       + (RAT_GOLD["amount"] if RAT_GOLD["entityId"] in taken else 0)})
        await send({"Type": "Deltas", "deltas": deltas})
    elif kind == "PartyLeave" and player["party"] is not None:
        deltas = [{"event": "partyLeave", "entityId": player["id"]}]
        if player["party"] == player["id"]:
            deltas.append({"event": "partyDisband", "partyId": player["id"]})
        player["party"] = None
        await send({"Type": "Deltas", "deltas": deltas})


async def walk_people(send, player, rng, walk_every):
    """The other players but Bob step like the monsters, within WALK_REACH
    tiles of where they began; one pushed beyond that reach stays where it
    is. Bob stands, so that his window is easy to open."""
    homes = {p["entityId"]: (p["x"], p["y"]) for p in PEOPLE_PLAYERS if p["entityId"] != BOB_ID}
    while True:
        await asyncio.sleep(walk_every)
        at = player["people_at"]
        deltas = []
        for person, (hx, hy) in homes.items():
            x, y = at[person]
            choices = [s for s in STEPS if abs(x + s[0] - hx) <= WALK_REACH and abs(y + s[1] - hy) <= WALK_REACH]
            if not choices:  # pushed away from home: it stays
                continue
            dx, dy, face = rng.choice(choices)
            at[person] = (x + dx, y + dy)
            deltas.append({"event": "move", "entityId": person, "x": dx, "y": dy, "face": face})
        await send({"Type": "Deltas", "deltas": deltas})


# The character's recovery: a point of hit points and mana a second, up to
# the maxima (charRecover).
# The practice monster, hit every 2 s (the kinds of hit in turn) and healed
# every 5 s while it stands.
PRACTICE_HITS = [{"damage": 7, "buff": False}, {"damage": 12, "buff": False, "subType": 0},
                 {"damage": 19, "buff": False, "critical": True}, {"damage": 0, "buff": False}]


async def recover(send, player):
    while True:
        await asyncio.sleep(1)
        player["hp"] = min(player["hp"] + 1, player["maxHp"])
        player["mp"] = min(player["mp"] + 1, player["maxMp"])
        await send({"Type": "Deltas", "deltas": [
            {"event": "charRecover", "entityId": player["id"], "hp": player["hp"], "mp": player["mp"]}]})


async def practice_monster(send):
    tick = 0
    while True:
        await asyncio.sleep(1)
        tick += 1
        deltas = []
        if tick % 2 == 0:
            hit = dict(PRACTICE_HITS[(tick // 2) % len(PRACTICE_HITS)])
            hit.update({"event": "damageEntity", "entityId": PRACTICE_MONSTER_ID})
            deltas.append(hit)
        if tick % 5 == 0:
            deltas.append({"event": "healEntity", "entityId": PRACTICE_MONSTER_ID, "heal": 20})
        if deltas:
            await send({"Type": "Deltas", "deltas": deltas})


# The entities around the character's start (world 0, tile 10, 10): five
# monsters, a drop and another player in sight, a monster of another world.
MONSTERS = [
    {"type": 5, "entityId": PRACTICE_MONSTER_ID, "worldInd": 0, "x": 12, "y": 10, "name": "Rat", "hp": 20,
     "maxHp": 20},
    {"type": 5, "entityId": 5005, "worldInd": 0, "x": 14, "y": 8, "name": "Wolf", "hp": 45, "maxHp": 60,
     "moveSpeed": 2},
    {"type": 5, "entityId": 5006, "worldInd": 0, "x": 10, "y": 13, "name": "Target Dummy", "hp": 1000,
     "maxHp": 1000},
    {"type": 5, "entityId": 5007, "worldInd": 0, "x": 6, "y": 11, "name": "Dwarf Guard", "hp": 80, "maxHp": 80},
    {"type": 5, "entityId": 5008, "worldInd": 0, "x": 13, "y": 13, "name": "Blob", "hp": 5, "maxHp": 30},
]
DUMMY_ID = 5006
WORLD_ENTITIES = MONSTERS + [
    {"type": 4, "entityId": 5002, "worldInd": 0, "x": 9, "y": 12, "name": "Gold",
     "itemId": 0, "amount": 25},
    {"type": 1, "entityId": 5003, "worldInd": 0, "x": 7, "y": 8, "name": "Cedric", "level": 12, "visible": True},
    {"type": 5, "entityId": 5004, "worldInd": 1, "x": 11, "y": 11, "name": "Wolf"},
    {"type": 5, "entityId": 5009, "worldInd": 0, "x": 16, "y": 12, "name": "Warlock", "hp": 200, "maxHp": 200},
]
# How far a walking monster strays from its first tile, in tiles.
WALK_REACH = 2
STEPS = [(1, 0, 0), (0, -1, 2), (-1, 0, 4), (0, 1, 6)]  # dx, dy and the facing


def game_number(text):
    """A number of the game's messages: the game writes every number with
    a fraction ("2.0"), so a whole one is read as the whole number it is."""
    value = float(text)
    return int(value) if value.is_integer() and abs(value) <= 2 ** 53 else value


def is_id(value):
    return isinstance(value, int) and not isinstance(value, bool) and abs(value) <= 2 ** 31


async def walk_monsters(send, rng, walk_every, respawn_every):
    """Every walk_every seconds each monster but the dummy takes a step
    that keeps it within WALK_REACH tiles of where it began; every
    respawn_every seconds the rat goes and comes back on another tile."""
    homes = {m["entityId"]: (m["x"], m["y"]) for m in MONSTERS}
    at = dict(homes)
    rat = next(m for m in MONSTERS if m["entityId"] == PRACTICE_MONSTER_ID)
    walked = respawned = 0.0
    tick = min(walk_every, respawn_every)
    while True:
        await asyncio.sleep(tick)
        walked += tick
        respawned += tick
        deltas = []
        if walked >= walk_every:
            walked = 0.0
            for monster_id, (hx, hy) in homes.items():
                if monster_id == DUMMY_ID:
                    continue
                x, y = at[monster_id]
                choices = [s for s in STEPS if abs(x + s[0] - hx) <= WALK_REACH and abs(y + s[1] - hy) <= WALK_REACH]
                dx, dy, face = rng.choice(choices)
                at[monster_id] = (x + dx, y + dy)
                deltas.append({"event": "move", "entityId": monster_id, "x": dx, "y": dy, "face": face})
        if respawned >= respawn_every:
            respawned = 0.0
            hx, hy = homes[PRACTICE_MONSTER_ID]
            x, y = hx + rng.randint(-WALK_REACH, WALK_REACH), hy + rng.randint(-WALK_REACH, WALK_REACH)
            at[PRACTICE_MONSTER_ID] = (x, y)
            deltas.append({"event": "delete", "entityId": PRACTICE_MONSTER_ID})
            deltas.append({"event": "create", "entity": dict(rat, x=x, y=y)})
        if deltas:
            await send({"Type": "Deltas", "deltas": deltas})


# The character starts hurt, with 37 experience points into its level (of
# the 100 that level 1 needs to reach level 2, formulaVariation 50), in PvP
# mode 0.
START_HP, MAX_HP, START_MP, MAX_MP = 80, 100, 30, 50
# The hotkey bar of a new account: the potion, the fireball rune, the heal,
# the wall rune and the fireball rune again (as "runes"), the rest empty.
HOTKEYS_PRESET = [["inv", 7, 5], ["inv", 11, 3], ["spells", 0, 1], ["inv", 13, 2], ["runes", 11, 3]] + [-4] * 7
HOTKEY_SLOTS = 12
HOTKEY_KINDS = ("inv", "rune", "runes", "spells")
FORMULA_VARIATION = 50
START_EXPERIENCE = 37
ANTILOGOUT_MS = 65000


def level_total(level):
    """The experience total of a level, as the game's table has it: with F
    the formulaVariation sent at the start, ceil((F n^3 - 150 n^2 + 400 n) / 3)."""
    n = level
    return math.ceil((FORMULA_VARIATION * n ** 3 - 150 * n ** 2 + 400 * n) / 3)


def level_span(level):
    """The experience that takes a character of this level to the next."""
    return level_total(level) - level_total(level - 1)


def level_up(player, level, experience):
    """The character at that level with that much experience into it
    (levelUp); the values the game shows follow the game's table."""
    player["level"], player["experience"] = level, experience
    player["hp"], player["mp"], player["maxHp"], player["maxMp"] = 160, 65, 160, 65
    return {"event": "levelUp", "entityId": player["id"], "hp": 160, "maxHp": 160, "mp": 65, "maxMp": 65,
            "level": level, "experience": experience, "moveSpeed": 3, "currentAttributePoints": 1}


def gain_experience(player, amount):
    """experienceGain (which the game adds to the character's experience
    into its level), then a levelUp for every level the gain completes,
    the experience left over carried into the new level."""
    deltas = [{"event": "experienceGain", "entityId": player["id"], "experienceGain": amount, "worldInd": 0}]
    experience = player.get("experience", START_EXPERIENCE) + amount
    level = player["level"]
    while experience >= level_span(level) > 0:
        experience -= level_span(level)
        level += 1
        deltas.append(level_up(player, level, experience))
    player["experience"] = experience
    return deltas


def valid_hotkeys(hotkeys):
    """The bar as the game sends it: at most HOTKEY_SLOTS slots, each -4
    (empty) or [kind, id, amount] with a known kind and whole numbers;
    None for anything else."""
    if not isinstance(hotkeys, list) or len(hotkeys) > HOTKEY_SLOTS:
        return None
    kept = []
    for slot in hotkeys:
        if slot == -4 and not isinstance(slot, bool):
            kept.append(-4)
        elif (isinstance(slot, list) and len(slot) == 3 and slot[0] in HOTKEY_KINDS and is_id(slot[1])
              and isinstance(slot[2], (int, float)) and not isinstance(slot[2], bool) and abs(slot[2]) < 2 ** 31):
            kept.append([slot[0], slot[1], slot[2]])
        else:
            return None
    return kept


def occupied(player, tile):
    """Whether someone or something stands on the tile: the character, the
    people, the monsters and NPCs where they began, the walls."""
    if tile == (player["x"], player["y"]) or tile in player["walls"]:
        return True
    if tile in player["people_at"].values():
        return True
    return any((e["x"], e["y"]) == tile for e in MONSTERS + PEOPLE_NPCS if e["worldInd"] == 0)


async def push_player(send, player, message):
    """A push of a player beside the character onto a free tile: that player
    is teleported there."""
    target, x, y = message.get("player"), message.get("x"), message.get("y")
    if not (is_id(target) and is_id(x) and is_id(y)) or target not in player["people_at"]:
        return
    if not within_reach(player, player["people_at"][target]) or occupied(player, (x, y)):
        return
    player["people_at"][target] = (x, y)
    say("devserver: pushPlayer %d to %d,%d" % (target, x, y))
    await send({"Type": "Deltas", "deltas": [
        {"event": "teleportEntity", "entityId": target, "x": x, "y": y, "worldInd": 0}]})


# The character's status values: a knight with the first and third
# promotion bought (the second not, so the window shows "Advanced "), three
# of five blessings, premium coins, premium time for 12 days 5 hours from
# the start-up, 1500 gold in the bank and two frags.
PREMIUM_MS = (12 * 24 + 5) * 60 * 60 * 1000
KILL_EXPERIENCE = 40
# The practice rat's experience beyond the level it completes.
PRACTICE_INTO_NEXT = 120


def status_values():
    now = now_ms()
    return {"vocation": 2,
            "promotions": {"Advanced": {"bought": True}, "Superior": {"bought": False},
                           "Exalted": {"bought": True}},
            "bless": [{"bought": k < 3} for k in range(5)],
            "coins": 40,
            "premium": {"expires": now + PREMIUM_MS},
            "bank": {"deposited": 1500}}


def status_frags():
    now = now_ms()
    return [{"victim": "Bob", "time": now - 3600000}, {"victim": "Ann", "time": now - 7200000}]


# The top lists: ten rows [value, vocation, name] for each category (the
# window's "Top 10"), best first. The levels are the ones the game shows
# elsewhere (the character's own, the character list's, the people's and
# the guild's); the skills follow the category so that a pick shows.
RANKING_OPTIONS = ("Level", "Melee", "Magic", "Ranged", "Shield")
RANKING_NAMES = ["Arvid", "Brenna", "Cedric", "Dagny", "Einar", "Freya", "Gunnar", "Hilde", "Ivar", "Jorunn"]


def ranking_rows(option, own=None):
    people = [(name, *person_level(name, own)) for name in RANKING_NAMES]
    if option == "Level":
        return sorted(([level, vocation, name] for name, level, vocation in people), key=lambda r: -r[0])
    base = 100 + 20 * RANKING_OPTIONS.index(option)
    return [[base - 3 * k, vocation, name] for k, (name, _, vocation) in enumerate(people)]


def start_up_data(row, can_change_name=True, weapon="wand", banned=False, hotkeys=None):
    character = {"type": 1, "entityId": 1000 + row["id"], "worldInd": 0, "x": 10, "y": 10,
                 "name": row["name"], "level": row["level"], "experience": START_EXPERIENCE,
                 "hp": START_HP, "maxHp": MAX_HP, "mp": START_MP, "maxMp": MAX_MP,
                 "antilogout": int(time.time() * 1000) + ANTILOGOUT_MS, "canChangeName": can_change_name,
                 "factor": 0, "pvp": {"enabled": 0, "timer": {"pvp": 0, "skullExpire": {}, "frags": []}},
                 "hotkeys": [list(s) if isinstance(s, list) else s for s in (hotkeys or HOTKEYS_PRESET)],
                 "outfit": "player", "face": "S", "feet_sprite_color": row["feet"], "legs_sprite_color": row["legs"],
                 "body_sprite_color": row["body"], "head_sprite_color": row["head"], "attackSpeed": 1,
                 "equip": start_equip(weapon), "vocation": 2, "inv": [dict(slot) for slot in START_INV],
                 "ban": {"timer": int(time.time() * 1000) + BAN_MS if banned else 0,
                         "reason": "Testing" if banned else ""},
                 "guild": {"name": "Alpha", "warmode": False}, "partyId": 1000 + row["id"],
                 "currentTask": RAT_TASK_ID, "taskKills": 0, "experienceBonus": now_ms() + BONUS_MS}
    character["pvp"]["timer"]["skullExpire"] = {"white": 1}
    character["outfits"] = [dict(o) for o in OUTFITS]
    character.update(status_values())
    if row["name"] == "Arvid":
        character["promotions"]["Advanced"]["bought"] = False
    character["pvp"]["timer"]["frags"] = status_frags()
    character["depot"] = [dict(slot) for slot in START_DEPOT]
    character.update(task_values())
    character.update(quest_values())
    items = [{"id": k, "name": "Item %d" % k} for k in range(255)]
    items[BOOTS_ITEM_ID] = {"id": BOOTS_ITEM_ID, "name": "Boots of Haste",
                            "tags": [{"id": "boots", "val": 1, "action": {"statusEffect": {"moveSpeed": 1}}}]}
    items[WAND_ITEM_ID] = {"id": WAND_ITEM_ID, "name": "Apprentice Wand", "tags": [{"id": "wand", "val": 1}]}
    items[SWORD_ITEM_ID] = {"id": SWORD_ITEM_ID, "name": "Training Sword", "tags": [{"id": "melee", "val": 1}]}
    items[POTION_ITEM_ID] = {"id": POTION_ITEM_ID, "name": "Potion", "tags": [{"id": "potion", "val": 1},
                                                                            {"id": "value", "val": 40}]}
    # The spell kit's items (its potion is the same item 7, with the use's
    # level and vocation).
    for item_id, item in list(SPELL_KIT_ITEMS.items()) + list(INVENTORY_ITEMS.items()):
        items[item_id] = dict(item)
    # The traders' goods (and the potion's trade tags).
    for item_id, item in SHOP_ITEMS.items():
        items[item_id] = dict(item)
    spells = [{"id": k, "name": "Spell %d" % k} for k in range(38)]
    spells[:len(SPELLS)] = [dict(spell) for spell in SPELLS]
    return {
        "Type": "ResChar",
        "character": character,
        "taskCollection": [dict(t, monster=dict(t["monster"])) for t in TASKS_LISTS],
        "dailyTasks": [dict(d, taskList=dict(d["taskList"])) for d in DAILY_TASKS],
        "forgeItems": [dict(r, reqItems=[dict(m) for m in r["reqItems"]]) for r in FORGE_ITEMS],
        "spells": spells,
        "items": items,
        "maxAtrDefense": 100,
        "movementFactor": 1,
        "formulaVariation": FORMULA_VARIATION,
        "timezone": 0,
    }


# --- Items and spells. The character's kit: a potion (7), the fireball
# rune (11) a spell conjures from item 5, the wall rune (13), items used by
# id (193, 211, 254), a helmet (30) and a sword (32); the spells a heal
# that hastes (0), the fireball rune's conjuring (1) and a fire field cast
# on any tile (2).
# Every item handed out has an id whose sprite in the game's item list is
# an item icon (drawn from a cell's corner): ids such as 12, 31, 43, 46, 47
# and 49 share their sprite with a monster picture, drawn centred, that
# would spill out of the inventory's, depot's and shop's cells.
POTION_ID, FIREBALL_RUNE_ID, WALL_RUNE_ID, HELMET_ID, STEEL_SWORD_ID = 7, 11, 13, 30, 32
BY_ID_ITEMS = (193, 211, 254)
SPELL_KIT_ITEMS = {
    POTION_ID: {"id": POTION_ID, "name": "Health Potion",
                "tags": [{"id": "potion", "level": 1, "vocation": 1}, {"id": "value", "val": 30}]},
    FIREBALL_RUNE_ID: {"id": FIREBALL_RUNE_ID, "name": "Fireball Rune", "tags": [{"id": "rune", "reqTarget": "yes"}]},
    WALL_RUNE_ID: {"id": WALL_RUNE_ID, "name": "Magic Wall Rune",
                   "tags": [{"id": "rune", "action": {"hitAnywhere": True}}]},
    193: {"id": 193, "name": "Gold Pouch", "tags": [{"id": "value", "val": 100}]},
    211: {"id": 211, "name": "Silver Pouch", "tags": [{"id": "value", "val": 50}]},
    254: {"id": 254, "name": "Copper Pouch", "tags": [{"id": "value", "val": 10}]},
    HELMET_ID: {"id": HELMET_ID, "name": "Leather Helmet", "tags": [{"id": "helmet", "val": 2}]},
    STEEL_SWORD_ID: {"id": STEEL_SWORD_ID, "name": "Steel Sword", "tags": [{"id": "melee", "val": 6}]},
}
START_INV = [{"id": POTION_ID, "amt": 5}, {"id": FIREBALL_RUNE_ID, "amt": 10}, {"id": WALL_RUNE_ID, "amt": 5},
             {"id": 193, "amt": 1}, {"id": HELMET_ID, "amt": 1, "rarity": 2}, {"id": STEEL_SWORD_ID, "amt": 1, "rarity": 1},
             {"id": 5, "amt": 2}]
# --- The inventory window's kit: ten more stacks (17 in all, a page and
# one more), 1500 arrows, equipment of every rarity, a two-handed axe, a
# spear, a scroll used from the window and an item that cannot be sold;
# the character wears an amulet, armour, a shield and the arrows too.
ARROW_ID, SPEAR_ID, AXE_ID, SCROLL_ID, QUEST_KEY_ID = 40, 41, 42, 48, 69
SHIELD_ID, LEGS_ID, PLATE_ID, AMULET_ID = 52, 53, 54, 57
INVENTORY_ITEMS = {
    ARROW_ID: {"id": ARROW_ID, "name": "Arrow", "tags": [{"id": "ammo", "val": 2, "rarity": 1}]},
    SPEAR_ID: {"id": SPEAR_ID, "name": "Hunting Spear", "tags": [{"id": "spear", "val": 9, "vocation": 8}]},
    AXE_ID: {"id": AXE_ID, "name": "Battle Axe", "tags": [{"id": "melee", "type": "two-handed", "val": 14,
                                                            "vocation": 2, "bonusSkill": 1, "bonusType": "axe"}]},
    SHIELD_ID: {"id": SHIELD_ID, "name": "Wooden Shield", "tags": [{"id": "shield", "val": 4, "rarity": 0}]},
    44: {"id": 44, "name": "Ring of Life", "tags": [{"id": "ring", "val": 0, "rarity": 4, "lifeLeech": 5}]},
    45: {"id": 45, "name": "Amulet of Mana", "tags": [{"id": "amulet", "val": 1, "rarity": 2, "manaLeech": 3}]},
    LEGS_ID: {"id": LEGS_ID, "name": "Leather Legs", "tags": [{"id": "legs", "val": 3, "rarity": 1}]},
    PLATE_ID: {"id": PLATE_ID, "name": "Plate Armor", "tags": [{"id": "chest", "val": 11, "rarity": 3, "vocation": 10}]},
    SCROLL_ID: {"id": SCROLL_ID, "name": "Premium Scroll", "tags": [{"id": "scroll"}]},
    QUEST_KEY_ID: {"id": QUEST_KEY_ID, "name": "Quest Key", "tags": [{"id": "key"}]},
    AMULET_ID: {"id": AMULET_ID, "name": "Silver Amulet", "tags": [{"id": "amulet", "val": 2, "rarity": 2}]},
    50: {"id": 50, "name": "Chain Armor", "tags": [{"id": "chest", "val": 7, "rarity": 1}]},
    51: {"id": 51, "name": "Tower Shield", "tags": [{"id": "shield", "val": 9, "rarity": 3}]},
}
START_INV += [{"id": ARROW_ID, "amt": 1500, "rarity": 1}, {"id": SPEAR_ID, "amt": 3}, {"id": AXE_ID, "amt": 1, "rarity": 3},
              {"id": SHIELD_ID, "amt": 1}, {"id": 44, "amt": 1, "rarity": 4}, {"id": 45, "amt": 1, "rarity": 2},
              {"id": LEGS_ID, "amt": 1, "rarity": 1}, {"id": PLATE_ID, "amt": 1, "rarity": 3}, {"id": SCROLL_ID, "amt": 1},
              {"id": QUEST_KEY_ID, "amt": 1}]
WORN = {0: AMULET_ID, 3: 50, 4: 51, 8: ARROW_ID}
DROP_MAX = 1000
SPELLS = [
    {"id": 0, "name": "Haste Heal", "minLevel": 1, "vocationAllow": 31, "cost": 10,
     "action": {"statusEffect": {"id": "haste"}}},
    {"id": 1, "name": "Conjure Fireball", "minLevel": 1, "vocationAllow": 6, "cost": 20,
     "action": {"conjuredItem": {"id": FIREBALL_RUNE_ID}, "consumeId": 5}},
    {"id": 2, "name": "Fire Field", "minLevel": 1, "vocationAllow": 31, "cost": 5, "action": {"hitAnywhere": True}},
]
EQUIP_SLOTS = {"amulet": 0, "helmet": 1, "melee": 2, "wand": 2, "spear": 2, "chest": 3, "shield": 4, "ring": 5,
               "legs": 6, "boots": 7, "ammo": 8}
FIREBALL = {"sprite": "sprFireball", "speed": 8, "hitSpr": "sprBurst"}
WALL_MS = 20000
HASTE_MS = 90000
WARLOCK_ID = 5009
WARLOCK_SHOT_EVERY, WARLOCK_WALL_EVERY = 5, 30
WARLOCK_DAMAGE, FIREBALL_DAMAGE, POTION_HEAL, USE_BY_ID_COINS = 3, 15, 30, 100


def start_equip(weapon):
    worn = [-4, -4, {"id": WAND_ITEM_ID if weapon == "wand" else SWORD_ITEM_ID, "amt": 1},
            -4, -4, -4, -4, {"id": BOOTS_ITEM_ID, "amt": 1}, -4]
    for slot, item in WORN.items():
        worn[slot] = {"id": item, "amt": 1}
    return worn


def now_ms():
    return int(time.time() * 1000)


def is_tile(value):
    return isinstance(value, dict) and is_id(value.get("x")) and is_id(value.get("y"))


def wall(entity_id, x, y):
    spawned = now_ms()
    return {"type": 3, "entityId": entity_id, "worldInd": 0, "x": x, "y": y,
            "properties": {"sprite": "sprMwallRune", "animation": "stretched", "collision": 1},
            "spawned": spawned, "expires": spawned + WALL_MS}


async def raise_wall(send, player, x, y):
    """A magic wall on the tile for WALL_MS, then its delete; one wall a
    tile at a time."""
    if (x, y) in player["walls"]:
        return
    player["walls"].add((x, y))
    entity_id = 7000 + (x % 100) * 100 + y % 100
    await send({"Type": "Deltas", "deltas": [{"event": "create", "entity": wall(entity_id, x, y)}]})

    async def fall():
        await asyncio.sleep(WALL_MS / 1000)
        player["walls"].discard((x, y))
        await send({"Type": "Deltas", "deltas": [{"event": "delete", "entityId": entity_id}]})
    asyncio.ensure_future(fall())


def take_one(player, slot):
    stack = player["inv"][slot]
    stack["amt"] -= 1
    if stack["amt"] <= 0:
        del player["inv"][slot]


def inv_update(player):
    return {"event": "updateInv", "entityId": player["id"], "inv": player["inv"], "equip": player["equip"]}


async def use_items_and_spells(send, player, kind, message):
    """The answers to the game's item and spell requests; a request that
    names no stack, item or spell of the character is not answered."""
    inv = player["inv"]
    if kind == "UseItems":
        if message.get("item") in BY_ID_ITEMS and any(s["id"] == message["item"] for s in inv):
            slot = next(i for i, s in enumerate(inv) if s["id"] == message["item"])
            take_one(player, slot)
            player["coins"] = player.get("coins", 0) + USE_BY_ID_COINS
            await send({"Type": "Deltas", "deltas": [{"event": "coins", "coins": player["coins"]}, inv_update(player)]})
        return
    if kind == "UseSpell":
        index = message.get("spell")
        if not is_id(index) or not 0 <= index < len(SPELLS):
            return
        spell = SPELLS[index]
        target = message.get("target")
        where = ({"targetPos": {"worldInd": 0, "x": target["x"], "y": target["y"]}} if is_tile(target)
                 else {"id": player["id"]})
        deltas = [{"event": "spawnEffect", "target": where, "sprite": "sprBurst"},
                  {"event": "manaEntity", "entityId": player["id"], "mpIncr": -spell["cost"]}]
        if "statusEffect" in spell["action"]:
            deltas.append({"event": "statusEffects", "entityId": player["id"],
                           "statusEffects": [{"id": "haste", "duration": now_ms() + HASTE_MS}]})
        await send({"Type": "Deltas", "deltas": deltas})
        return
    slot = message.get("slotInd") if kind == "UseItem" else message.get("slot")
    if not is_id(slot) or not 0 <= slot < len(inv):
        return
    item = inv[slot]["id"]
    if kind == "EquipItem":
        record = SPELL_KIT_ITEMS.get(item) or INVENTORY_ITEMS.get(item, {})
        tag = next((t["id"] for t in record.get("tags", []) if t["id"] in EQUIP_SLOTS), None)
        if tag is None:
            return
        worn = player["equip"][EQUIP_SLOTS[tag]]
        player["equip"][EQUIP_SLOTS[tag]] = {"id": item, "amt": 1}
        del inv[slot]
        if isinstance(worn, dict):
            inv.append(worn)
        await send({"Type": "Deltas", "deltas": [inv_update(player)]})
        return
    endpoint = message.get("endpoint")
    if item == POTION_ID and endpoint == player["id"]:
        take_one(player, slot)
        await send({"Type": "Deltas", "deltas": [
            {"event": "healEntity", "entityId": player["id"], "heal": POTION_HEAL}, inv_update(player)]})
    elif item == FIREBALL_RUNE_ID and is_id(endpoint):
        take_one(player, slot)
        await send({"Type": "Deltas", "deltas": [
            dict(FIREBALL, event="spawnProjectile", entityId=player["id"], target={"id": endpoint}, worldInd=0),
            {"event": "damageEntity", "entityId": endpoint, "damage": FIREBALL_DAMAGE, "buff": False},
            inv_update(player)]})
    elif item == WALL_RUNE_ID and is_tile(endpoint):
        take_one(player, slot)
        await send({"Type": "Deltas", "deltas": [inv_update(player)]})
        await raise_wall(send, player, endpoint["x"], endpoint["y"])


def whole_amount(value):
    """An amount as the game sends it, typed digits or a number: the whole
    number, or None."""
    if isinstance(value, str) and value.isdigit() and len(value) <= 9:
        return int(value)
    if is_id(value):
        return int(value)
    return None


def stack_of(stacks, record):
    """The index of the first stack with the record's item id, or None."""
    item = record.get("id") if isinstance(record, dict) else None
    if not is_id(item):
        return None
    return next((i for i, s in enumerate(stacks) if s["id"] == item), None)


def move_items(source, target, index, amount):
    """Moves amount items of stack index from source onto target's stack of
    that item (a new one when none)."""
    stack = source[index]
    stack["amt"] -= amount
    moved = dict(stack, amt=amount)
    if stack["amt"] <= 0:
        del source[index]
    kept = next((s for s in target if s["id"] == moved["id"]), None)
    if kept:
        kept["amt"] += amount
    else:
        target.append(moved)


async def drop_and_trade(send, player, kind, message):
    """The inventory window's requests: a drop from a stack onto the
    character's tile, an offer put up for sale, the depot's deposits and
    withdrawals, and purchases from other players' offers (recorded only:
    nobody here sells). Each is printed; a request that names no stack or
    amount of the character is not answered."""
    inv = player["inv"]
    if kind == "ItemInvDrop":
        slot, amount = message.get("slotInd"), whole_amount(message.get("dropAmt"))
        if not is_id(slot) or not 0 <= slot < len(inv) or amount is None or not 1 <= amount <= DROP_MAX:
            return
        item, amount = inv[slot]["id"], min(amount, inv[slot]["amt"])
        say("devserver: ItemInvDrop slot %d item %d amount %d" % (slot, item, amount))
        move_items(inv, [], slot, amount)
        player["dropped"] = player.get("dropped", 0) + 1
        drop = {"type": 4, "entityId": 8000 + player["dropped"], "worldInd": 0, "x": player["x"], "y": player["y"],
                "itemId": item, "amount": amount}
        player["drops"][drop["entityId"]] = (drop["x"], drop["y"])
        await send({"Type": "Deltas", "deltas": [inv_update(player), {"event": "create", "entity": drop}]})
    elif kind == "addOffert":
        record, price, amount = message.get("itemId"), whole_amount(message.get("itemPrice")), whole_amount(
            message.get("itemAmt"))
        index = stack_of(inv, record)
        say("devserver: addOffert %s price %s amount %s" % (json.dumps(record), price, amount))
        if index is None or not price or not amount or amount > inv[index]["amt"]:
            return
        item = inv[index]["id"]
        move_items(inv, [], index, amount)
        player.setdefault("offerts", []).append({"item": item, "amt": amount, "price": price})
        await send({"Type": "Deltas", "deltas": [
            {"event": "addOffert", "entityId": player["id"], "offerts": player["offerts"], "inv": inv}]})
    elif kind in ("addItemDepot", "getItemDepot"):
        depot = player.setdefault("depot", [])
        source, target = (inv, depot) if kind == "addItemDepot" else (depot, inv)
        record, amount = message.get("itemId"), whole_amount(message.get("itemAmt"))
        index = stack_of(source, record)
        say("devserver: %s %s amount %s" % (kind, json.dumps(record), amount))
        if index is None or not amount or amount > source[index]["amt"]:
            return
        move_items(source, target, index, amount)
        await send({"Type": "Deltas", "deltas": [
            {"event": "updateDepot", "entityId": player["id"], "inv": inv, "depot": depot}]})
    elif kind == "buyOffert":
        say("devserver: buyOffert seller %s offer %s amount %s" % (
            json.dumps(message.get("entityId")), json.dumps(message.get("offert")),
            whole_amount(message.get("itemAmt"))))
        await buy_from_bob(send, player, message)


# --- The NPCs' windows. Items 70 to 81 are the Trader's goods (71 Harlun's
# too), the first four bought back by him, and the potion is bought back;
# prices are the server's own. The character starts with a purse of gold
# (beside the bank's 1500) and a depot of two stacks. ActionShopNPC {item,
# action, amt "X1"/"X10"/"X50"} buys from the bank's balance (updateInv,
# updateBank) or sells what is carried for a quarter of the price (the
# same, or notifyClient when nothing is carried); updateBank with Type
# only answers the bank record, with optionBank and quantity moves coins
# between the purse and the bank (or notifyClient "Not enough coins.").
# Each is printed.
SHOP_KINDS = ["melee", "helmet", "shield", "legs", "boots", "chest", "ring", "amulet", "wand", "spear", "ammo", "potion"]
SHOP_SPRITES = [493, 87, 600, 542, 521, 792, 372, 225, 720, 571, 502, 857]
SHOP_ITEMS = {
    70 + k: {"id": 70 + k, "name": "Trade Good %d" % (70 + k), "sprite": SHOP_SPRITES[k],
             "tags": [{"id": SHOP_KINDS[k], "npc": "Harlun, Trader" if k == 1 else "Trader", "val": 2 + k,
                       "level": 1 + k},
                      {"id": "value", "npc": "Trader" if k < 4 else "", "val": 10 * (k + 1)}]}
    for k in range(12)
}
SHOP_ITEMS[POTION_ID] = {"id": POTION_ID, "name": "Health Potion", "sprite": 608,
                         "tags": [{"id": "potion", "level": 1, "vocation": 1, "npc": ""},
                                  {"id": "value", "val": 30, "npc": "Trader"}]}
START_DEPOT = [{"id": HELMET_ID, "amt": 1, "rarity": 3}, {"id": FIREBALL_RUNE_ID, "amt": 20}]
START_PURSE = 500
SHOP_AMOUNTS = {"X1": 1, "X10": 10, "X50": 50}


def bank_update(player):
    return {"event": "updateBank", "entityId": player["id"], "bank": {"deposited": player["bank"]}}


def notify(player, text):
    return {"event": "notifyClient", "entityId": player["id"], "msg": text}


async def npc_request(kind, send, player, message):
    player.setdefault("bank", 1500)
    player.setdefault("purse", START_PURSE)
    if kind == "updateBank":
        option, quantity = message.get("optionBank"), whole_amount(message.get("quantity"))
        if option is None and "quantity" not in message:
            say("devserver: updateBank")
            await send({"Type": "Deltas", "deltas": [bank_update(player)]})
            return
        say("devserver: updateBank %s %s" % (json.dumps(option), quantity))
        if option not in ("Withdraw", "Deposit") or quantity is None:
            return
        source = "bank" if option == "Withdraw" else "purse"
        if quantity > player[source]:
            await send({"Type": "Deltas", "deltas": [notify(player, "Not enough coins.")]})
            return
        player[source] -= quantity
        player["purse" if option == "Withdraw" else "bank"] += quantity
        await send({"Type": "Deltas", "deltas": [bank_update(player)]})
        return
    record, action, amount = message.get("itemSelected"), message.get("action"), SHOP_AMOUNTS.get(message.get("amt"))
    item = record.get("id") if isinstance(record, dict) else None
    say("devserver: ActionShopNPC %s %s %s" % (json.dumps(item), json.dumps(action), json.dumps(message.get("amt"))))
    good = SHOP_ITEMS.get(item) if is_id(item) else None
    if good is None or amount is None or action not in ("buy", "sell"):
        return
    price = good["tags"][1]["val"]
    inv = player["inv"]
    index = next((k for k, s in enumerate(inv) if s["id"] == item), None)
    if action == "buy":
        if price * amount > player["bank"]:
            await send({"Type": "Deltas", "deltas": [notify(player, "Not enough coins.")]})
            return
        player["bank"] -= price * amount
        if index is None:
            inv.append({"id": item, "amt": amount})
        else:
            inv[index]["amt"] += amount
    else:
        if index is None:
            await send({"Type": "Deltas", "deltas": [notify(player, "You do not carry that item.")]})
            return
        amount = min(amount, inv[index]["amt"])
        move_items(inv, [], index, amount)
        player["bank"] += -(-price // 4) * amount
    await send({"Type": "Deltas", "deltas": [inv_update(player), bank_update(player)]})


# --- Appearance. Seven outfits, the third not available (the game's data
# holds the art of each, and of those the store sells). A ChangeOutfit
# naming an outfit available to the character (one bought in the store
# too) answers outfitSelect, a ChangeColour of four colour numbers answers
# colour; the rat drops gold (item 0) where it falls.
OUTFITS = [{"name": "player", "available": True}, {"name": "knight", "available": True},
           {"name": "mage", "available": False}, {"name": "hunter", "available": True},
           {"name": "noble", "available": True}, {"name": "warrior", "available": True},
           {"name": "druid", "available": True}]
COLOUR_MEMBERS = ("feet_sprite_color", "legs_sprite_color", "body_sprite_color", "head_sprite_color")
RAT_GOLD = {"type": 4, "entityId": 5010, "worldInd": 0, "x": 12, "y": 10, "itemId": 0, "amount": 100}


# --- The services' NPCs: the Forgotten King, the Oraculum, the five
# protectors, the Exchanger, Caronte, the Death Servant and the sailors east
# of the start. promotionAdvanced promotes (promotionUpdate), VocationSelection
# sets the vocation (updateVocation: Knight 2, Sorcerer 4, Paladin 8, Druid
# 16), buyBless {npcName} buys that protector's blessing from the bank
# (updateBless, never below 0), exchangeItem answers a notice, CitySelection
# {city} sails to the island of that name and the Inferna requests to worlds
# 30, 31, 32 (Asphodels, Tartarus, Elysian) and 29 (passageInferna). The
# world rooms are named after their world ("room_world4"). Each is printed.
SERVICE_NPCS = [
    {"type": 2, "entityId": 5401 + k, "worldInd": 0, "x": x, "y": y, "name": name, "sprite": sprite}
    for k, (name, x, y, sprite) in enumerate([
        ("Forgotten King", 20, 10, "sprNpcService"), ("Oraculum", 22, 10, "sprNpcService"),
        ("Protector Melchor", 24, 10, "sprNpcService"), ("Protector Daniel", 26, 10, "sprNpcService"),
        ("Protector Ongral", 28, 10, "sprNpcService"), ("Protector Munir", 30, 10, "sprNpcService"),
        ("Protector Rodet", 32, 10, "sprNpcService"), ("Exchanger", 20, 13, "sprNpcService"),
        ("Caronte", 22, 13, "sprNpcSailor"), ("Death Servant", 24, 13, "sprNpcSailor"),
        ("Frello", 26, 13, "sprNpcSailor"), ("Oddy", 28, 13, "sprNpcSailor"), ("Zorak", 30, 13, "sprNpcSailor"),
        ("Zaamaruh", 32, 13, "sprNpcSailor")])]
PEOPLE_NPCS += SERVICE_NPCS
PROTECTOR_PRICES = {"Protector Melchor": (0, 150), "Protector Daniel": (1, 200), "Protector Ongral": (2, 200),
                    "Protector Munir": (3, 200), "Protector Rodet": (4, 200)}
VOCATION_NUMBERS = {"Knight": 2, "Sorcerer": 4, "Paladin": 8, "Druid": 16}
ISLAND_WORLDS = {"room_world%d" % k: k for k in (4, 10, 13, 16, 21)}
INFERNA_WORLDS = {"Asphodels": 30, "Tartarus": 31, "Elysian": 32}
SERVICE_KINDS = ("promotionAdvanced", "VocationSelection", "buyBless", "exchangeItem", "CitySelection",
                 "CitySelectionInferna", "CitySelectionInferna2", "passageInferna")
HOME = (0, 10, 10)
ARVID_ID = 1001  # starts unpromoted, to be promoted at the King


def service_state(player):
    """The character's service records, kept beside the rest of its state."""
    if "bless" not in player:
        values = status_values()
        player["bless"] = values["bless"]
        player["promoted"] = player["id"] != ARVID_ID
        player["marks"], player["quests"] = [], []
    return player


def teleport(player, world, x=10, y=10):
    return {"event": "teleportEntity", "entityId": player["id"], "x": x, "y": y, "worldInd": world}


async def service_request(kind, send, player, message):
    service_state(player)
    deltas = []
    if kind == "promotionAdvanced":
        say("devserver: promotionAdvanced")
        player["promoted"] = True
        deltas.append({"event": "promotionUpdate", "entityId": player["id"], "attackSpeed": 1.2,
                       "promotion": {"Advanced": {"bought": True}, "Superior": {"bought": False},
                                     "Exalted": {"bought": False}}})
    elif kind == "VocationSelection":
        vocation = message.get("vocation")
        say("devserver: VocationSelection %s" % json.dumps(vocation))
        if vocation in VOCATION_NUMBERS:
            deltas.append({"event": "updateVocation", "entityId": player["id"], "vocation": VOCATION_NUMBERS[vocation]})
    elif kind == "buyBless":
        name = message.get("npcName")
        say("devserver: buyBless %s" % json.dumps(name))
        if name in PROTECTOR_PRICES:
            entry, per_level = PROTECTOR_PRICES[name]
            player.setdefault("bank", 1500)
            player["bank"] = max(0, player["bank"] - per_level * player.get("level", 1))
            player["bless"][entry] = {"bought": True}
            deltas.append({"event": "updateBless", "entityId": player["id"], "bless": player["bless"],
                           "gold": {"deposited": player["bank"]}})
    elif kind == "exchangeItem":
        say("devserver: exchangeItem %s" % json.dumps(message.get("optionExchanger")))
        deltas.append(notify(player, "You carry no Helmet of Destiny."))
    elif kind == "CitySelection":
        city = message.get("city")
        say("devserver: CitySelection %s" % json.dumps(city))
        if city in ISLAND_WORLDS:
            deltas.append(teleport(player, ISLAND_WORLDS[city]))
    elif kind == "passageInferna":
        say("devserver: passageInferna")
        deltas.append(teleport(player, 29))
    else:
        city = message.get("city")
        say("devserver: %s %s" % (kind, json.dumps(city)))
        if city in INFERNA_WORLDS:
            deltas.append(teleport(player, INFERNA_WORLDS[city]))
    if deltas:
        await send({"Type": "Deltas", "deltas": deltas})


# --- The task NPCs: Adam, Omar and Arny east of the start. The hunting
# tasks are twelve of types 1 to 3 (the running rat task among them), the
# daily tasks three modes, the forging recipes six; the character holds
# five task points and no daily task. taskStart {taskSelected} starts a
# task when none runs (updateTask); completeTaskExperience and
# completeTaskGold pay the kills (experienceGain, or updateBank with more
# deposited), end the task (cancelTask) and add its type's points
# (updateTaskPoints); getDailyTask {taskType} runs that mode
# (updateDailyTasks); reportDailyTask {taskType} ends it and gives a magic
# stone (updateInv); forgeRarity {toForgeItemRarity} raises the rarity of
# the carried stack of that id and rarity (at most 4), else a notice;
# taskBossChallenge {challenge} takes its cost in task points or answers
# that they are too few (notifyClient, updateTaskPoints). Each is printed.
TASK_NPCS = [
    {"type": 2, "entityId": 5501 + k, "worldInd": 0, "x": x, "y": 16, "name": name, "sprite": "sprNpcTasks"}
    for k, (name, x) in enumerate([("Adam", 20), ("Omar", 22), ("Arny", 24)])]
PEOPLE_NPCS += TASK_NPCS
TASKS_LISTS[0].update({"type": 1, "levelReq": 1, "reward": {"exp": 15, "gold": 3}})
TASKS_LISTS += [
    {"idTask": task_id, "type": kind, "levelReq": level, "monster": {"name": [name]},
     "reward": {"exp": exp, "gold": gold}}
    for task_id, kind, level, name, exp, gold in [
        (4, 1, 1, "Bug", 10, 2), (5, 1, 5, "Snake", 20, 4), (6, 1, 10, "Wolf", 30, 5),
        (7, 2, 1, "Spider", 40, 6), (8, 2, 15, "Orc", 60, 9), (9, 2, 25, "Troll", 80, 12),
        (10, 2, 40, "Minotaur", 120, 18), (11, 3, 1, "Skeleton", 90, 15), (12, 3, 30, "Giant", 200, 30),
        (13, 3, 60, "Dragon", 400, 60), (14, 3, 100, "Demon", 900, 120)]]
TASK_POINTS_BY_TYPE = {1: 1, 2: 2, 3: 3}
CHALLENGE_COSTS = {"Easy": 3, "Medium": 15, "Hardcore": 30}
DAILY_MODES = ["Easy", "Medium", "Difficult"]
DAILY_TASKS = [{"type": mode, "taskList": {"3": "Rat", "7": "Spider", "11": "Skeleton"}} for mode in DAILY_MODES]
MAGIC_STONE_ID, GEM_IDS = 110, (111, 112, 113)
INVENTORY_ITEMS[MAGIC_STONE_ID] = {"id": MAGIC_STONE_ID, "name": "Magic Stone", "tags": [{"id": "stone", "val": 0}]}
for gem_id, gem_name in zip(GEM_IDS, ("Basic Gem", "Astral Gem", "Arcane Gem")):
    INVENTORY_ITEMS[gem_id] = {"id": gem_id, "name": gem_name, "tags": [{"id": "gem", "val": 0}]}
FORGE_ITEMS = [{"id": item_id, "reqItems": [{"id": a}, {"id": b}]}
               for item_id, a, b in [(HELMET_ID, 111, 112), (HELMET_ID, 113, 111), (STEEL_SWORD_ID, 111, 113),
                                     (AXE_ID, 112, 113), (SHIELD_ID, 111, 111), (PLATE_ID, 112, 112)]]
for stack in START_INV:
    if stack["id"] == SHIELD_ID:
        stack["rarity"] = 0
    elif stack["id"] == SPEAR_ID:
        stack["rarity"] = -1
TASK_KINDS = ("taskStart", "completeTaskExperience", "completeTaskGold", "getDailyTask", "reportDailyTask",
              "forgeRarity", "taskBossChallenge")


def task_values():
    """The character's daily tasks and task points as the start sends them."""
    return {"dailyTasks": {str(k): {"type": DAILY_MODES[k], "toKill": -1, "killed": 0} for k in range(3)},
            "taskPoints": 5}


def task_state(player):
    """The character's task records, kept beside the rest of its state."""
    if "dailyTasks" not in player:
        player.update(task_values())
        player.setdefault("currentTask", RAT_TASK_ID)
        player.setdefault("taskKills", 0)
    return player


def task_points(player):
    return {"event": "updateTaskPoints", "entityId": player["id"], "tPoints": player["taskPoints"]}


async def task_request(kind, send, player, message):
    task_state(player)
    fields = {k: v for k, v in message.items() if k != "Type"}
    say("devserver: %s %s" % (kind, json.dumps(fields)))
    deltas = []
    task = next((t for t in TASKS_LISTS if t["idTask"] == player["currentTask"]), None)
    if kind == "taskStart":
        chosen = next((t for t in TASKS_LISTS if t["idTask"] == message.get("taskSelected")), None)
        if chosen is None or task is not None:
            deltas.append(notify(player, "Finish your task first." if task else "There is no such task."))
        else:
            player["currentTask"], player["taskKills"] = chosen["idTask"], 0
            deltas.append({"event": "updateTask", "entityId": player["id"], "currentTask": chosen["idTask"],
                           "taskKills": 0})
    elif kind in ("completeTaskExperience", "completeTaskGold"):
        if task is None:
            deltas.append(notify(player, "You have no task."))
        else:
            kills = player["taskKills"]
            if kind == "completeTaskExperience":
                deltas += gain_experience(player, kills * task["reward"]["exp"])
            else:
                player.setdefault("bank", 1500)
                player["bank"] += kills * task["reward"]["gold"]
                deltas.append(bank_update(player))
            player["currentTask"], player["taskKills"] = -1, 0
            player["taskPoints"] += TASK_POINTS_BY_TYPE[task["type"]]
            deltas += [{"event": "cancelTask", "entityId": player["id"], "currentTask": -1, "taskKills": 0},
                       task_points(player)]
    elif kind in ("getDailyTask", "reportDailyTask"):
        mode = message.get("taskType")
        if mode in DAILY_MODES:
            daily = player["dailyTasks"][str(DAILY_MODES.index(mode))]
            if kind == "getDailyTask":
                daily.update({"toKill": RAT_TASK_ID, "killed": 0})
            elif daily["toKill"] != -1:
                daily.update({"toKill": -1, "killed": 0})
                player["inv"].append({"id": MAGIC_STONE_ID, "amt": 1})
                deltas.append(inv_update(player))
            deltas.append({"event": "updateDailyTasks", "entityId": player["id"], "dailyTasks": player["dailyTasks"]})
    elif kind == "forgeRarity":
        wanted = message.get("toForgeItemRarity")
        stack = None
        if isinstance(wanted, dict):
            stack = next((s for s in player["inv"] if s.get("id") == wanted.get("id")
                          and s.get("rarity") == wanted.get("rarity") and isinstance(s.get("rarity"), int)
                          and 0 <= s["rarity"] < 4), None)
        if stack is None:
            deltas.append(notify(player, "This item cannot be forged."))
        else:
            stack["rarity"] += 1
            deltas.append(inv_update(player))
    elif kind == "taskBossChallenge":
        cost = CHALLENGE_COSTS.get(message.get("challenge"))
        if cost is None:
            deltas.append(notify(player, "There is no such challenge."))
        elif player["taskPoints"] < cost:
            deltas.append(notify(player, "You need %d task points." % cost))
        else:
            player["taskPoints"] -= cost
            deltas.append(notify(player, "The %s challenge begins." % message["challenge"]))
        deltas.append(task_points(player))
    await send({"Type": "Deltas", "deltas": deltas})


def command_number(word):
    return int(word) if word.isdigit() and len(word) <= 9 else None


async def service_command(send, player, line):
    """The services' chat commands; False for a line that is none of them."""
    words = line.split()
    if not words or words[0] not in ("/level", "/mark", "/quest", "/premium", "/home"):
        return False
    service_state(player)
    number = command_number(words[1]) if len(words) == 2 else None
    if words[0] == "/home" and len(words) == 1:
        say("devserver: /home")
        await send({"Type": "Deltas", "deltas": [teleport(player, *HOME)]})
        await send({"Type": "World", "entities": [dict(n) for n in PEOPLE_NPCS]})
    elif words[0] == "/level" and number:
        say("devserver: /level %d" % number)
        await send({"Type": "Deltas", "deltas": [level_up(player, number, 0)]})
    elif words[0] == "/mark" and number is not None:
        say("devserver: /mark %d" % number)
        player["marks"].append({"id": number, "allow": True})
        await send({"Type": "Deltas", "deltas": [
            {"event": "updateAccess", "entityId": player["id"], "accessTeleport": player["marks"],
             "inv": player.get("inv", []), "msg": "You got the mark %d." % number}]})
    elif words[0] == "/quest" and number is not None:
        say("devserver: /quest %d" % number)
        player["quests"].append({"id": number, "opened": True})
        await send({"Type": "Deltas", "deltas": [
            {"event": "updateQuests", "entityId": player["id"], "quests": player["quests"]}]})
    elif words[0] == "/premium" and number is not None:
        say("devserver: /premium %d" % number)
        await send({"Type": "Deltas", "deltas": [
            {"event": "premium", "entityId": player["id"],
             "premium": now_ms() + number * 3600 * 1000 if number else 0}]})
    return True


# The services' commands join the chat commands' table.
def service_entry(name):
    async def run(send, player, argument):
        await service_command(send, player, ("/%s %s" % (name, argument)).strip())
    return run


for service_name in ("level", "mark", "quest", "premium", "home"):
    CHAT_COMMANDS[service_name] = service_entry(service_name)


def is_colour(value):
    return isinstance(value, int) and not isinstance(value, bool) and 0 <= value <= 0xFFFFFF


async def appearance_request(kind, send, player, message):
    if kind == "ChangeOutfit":
        outfit = message.get("outfit")
        if any(o["available"] and o["name"] == outfit for o in player.get("outfits", OUTFITS)):
            await send({"Type": "Deltas", "deltas": [
                {"event": "outfitSelect", "entityId": player["id"], "outfit": outfit}]})
    elif all(is_colour(message.get(m)) for m in COLOUR_MEMBERS):
        event = {"event": "colour", "entityId": player["id"]}
        event.update({m: message[m] for m in COLOUR_MEMBERS})
        await send({"Type": "Deltas", "deltas": [event]})


# --- The supporter store: the products the game's store lists, and the
# outfits it sells (each a name of the character's outfit list).
STORE_PRODUCTS = {
    "1 day premium", "7 days premium", "x1 premium scroll (tradeable)", "x1 regular bless", "x1 guild banner",
    "+50% Experience bonus", "Name Change", "x10 Transferable Harlun Coins", "x100 Transferable Harlun Coins",
    "x500 Great Life Fluid", "x500 Great Spirit Fluid", "x500 Great Mana Fluid", "x500 Strong Life Fluid",
    "x500 Strong Mana Fluid", "x500 Life Fluid", "x500 Mana Fluid", "x500 Fireball Runes", "x500 Avalanche Runes",
    "x300 Magic Wall Runes", "x500 Spirit Of Death Runes"}
STORE_OUTFITS = {"Warrior Outfit": "warrior", "Mage Outfit": "mage", "Assassin Outfit": "assassin",
                 "Protector Outfit": "protector", "Slayer Outfit": "slayer"}
MAX_PASSWORD_CHARS = 256
# What the character is told when a change of its account could not be
# saved (the data folder cannot be written): the change is undone.
PASSWORD_NOT_CHANGED = "Your password could not be changed. Please try again later."
HOTKEYS_NOT_SAVED = "Your hotkeys could not be saved. Please try again later."


def store_answer(player, product):
    if isinstance(product, str) and product in STORE_PRODUCTS:
        return {"event": "storeProduct", "entityId": player["id"], "inv": player.get("inv", []),
                "msg": "You bought " + product + "."}
    if isinstance(product, str) and product in STORE_OUTFITS:
        name = STORE_OUTFITS[product]
        outfits = [dict(o, available=o["available"] or o["name"] == name) for o in player.get("outfits", OUTFITS)]
        if not any(o["name"] == name for o in outfits):
            outfits.append({"name": name, "available": True})
        player["outfits"] = outfits
        return {"event": "outfitBought", "entityId": player["id"], "outfits": outfits,
                "msg": "You bought the " + product + "."}
    return {"event": "errorShop", "entityId": player["id"]}


# --- The quest lines' NPCs east of the start: Vili, Ve, Herold, Odin and the
# four souls of Inferna (sprNpcQuest) at y 4, Dallas, Moraks, Kazzal, Azzael
# and the five books (sprNpcBook) at y 7. The character starts with marks
# 1 and 26 (allowed) and quests 1 and 32 (opened), so that every one of
# them has a dialogue to show (Vili, Ve and Odin read mark 26, the Pure
# Soul quest 32, the others the first records); each quest request adds or sets the
# records its line reads next (QUEST_ADVANCES: one request, or a request
# with its idQuest) and answers updateAccess {entityId, accessTeleport, inv,
# msg} for marks and updateQuests {entityId, quests} for quests. A line's
# start request adds its first record only when it is missing. "/mark N
# [allow]" (allow true/false or 1/0, true when left out) and "/quest N
# [opened]" set one record the same way, for the stages granted by other
# means (marks 20, 23, 28, quest 32). Each is printed.
QUEST_NPCS = [
    {"type": 2, "entityId": 5301 + k, "worldInd": 0, "x": x, "y": y, "name": name, "sprite": sprite}
    for k, (name, x, y, sprite) in enumerate(
        [(name, 20 + 2 * k, 4, "sprNpcQuest") for k, name in enumerate(
            ["Vili", "Ve", "Herold", "Odin", "A Pure Soul", "A Lonely Soul", "Death Archangel", "Nhir The Priest"])]
        + [(name, 20 + 2 * k, 7, "sprNpcQuest") for k, name in enumerate(["Dallas", "Moraks", "Kazzal", "Azzael"])]
        + [("Book%d" % (k + 1), 28 + 2 * k, 7, "sprNpcBook") for k in range(5)])]
PEOPLE_NPCS += QUEST_NPCS
START_MARKS = [{"id": 1, "allow": True}, {"id": 26, "allow": True}]
START_QUESTS = [{"id": 1, "opened": True}, {"id": 32, "opened": True}]
# Request (or (request, idQuest)) -> the records it sets: ("mark" or
# "quest", id, allow or opened).
QUEST_ADVANCES = {
    "BarbarianTest2Start": [("mark", 21, True)], "BarbarianTest3": [("mark", 22, True)],
    "OdinQuest1": [("mark", 24, True)], "OdinQuest2": [("mark", 26, True)], "OdinQuest3": [("mark", 27, True)],
    "itemQuestCheckInferna1": [("quest", 28, True)], "itemQuestCheckInferna2": [("quest", 30, True)],
    "itemQuestCheckInferna3": [("quest", 31, True)], "itemQuestCheckInferna4": [("quest", 33, True)],
    "questLogStartRaamuzah": [("mark", 7, False)],
    ("RaamuzahQuest", 1): [("mark", 7, True), ("mark", 8, False)],
    "questLogBosses": [("quest", 26, False)], ("RaamuzahQuest", 2): [("quest", 26, True)],
    "questLogStartJungla": [("mark", 2, False)],
    "itemQuestCheckJungla1": [("mark", 2, True), ("mark", 3, False)],
    "itemQuestCheckJungla2": [("mark", 3, True), ("mark", 4, False)],
    "itemQuestCheckJungla3": [("mark", 4, True), ("mark", 5, False)],
    "itemQuestCheckJungla4": [("mark", 6, True)],
}
QUEST_STARTS = ("questLogStartRaamuzah", "questLogBosses", "questLogStartJungla")
# What the character is told when a quest starts or moves on.
QUEST_STARTED_NOTICE = "A new quest has been added to your quest log."
QUEST_ADVANCED_NOTICE = "Your quest log has been updated."
QUEST_KINDS = {k if isinstance(k, str) else k[0] for k in QUEST_ADVANCES}
QUEST_FLAGS = {"true": True, "1": True, "false": False, "0": False}


def quest_values():
    """The character's marks and quest records as the start sends them."""
    return {"accessTeleport": [dict(m) for m in START_MARKS], "quests": [dict(q) for q in START_QUESTS]}


def quest_state(player):
    """The character's marks and quest records, kept beside the services'
    state (which would otherwise start them empty)."""
    service_state(player)
    if not player.get("questLines"):
        player["questLines"] = True
        values = quest_values()
        player["marks"], player["quests"] = values["accessTeleport"], values["quests"]
    return player


def set_record(records, key, number, flag, only_missing=False):
    """Sets the record of that id (or appends one); True when it changed."""
    record = next((r for r in records if r["id"] == number), None)
    if record is None:
        records.append({"id": number, key: flag})
        return True
    if only_missing or record[key] == flag:
        return False
    record[key] = flag
    return True


def quest_deltas(player, changes, msg, only_missing=False):
    """Applies ("mark" / "quest", id, flag) changes; the events of the
    arrays that changed."""
    quest_state(player)
    marks = quests = False
    for what, number, flag in changes:
        if what == "mark":
            marks |= set_record(player["marks"], "allow", number, flag, only_missing)
        else:
            quests |= set_record(player["quests"], "opened", number, flag, only_missing)
    deltas = []
    if marks:
        deltas.append({"event": "updateAccess", "entityId": player["id"], "accessTeleport": player["marks"],
                       "inv": player.get("inv", []), "msg": msg})
    if quests:
        deltas.append({"event": "updateQuests", "entityId": player["id"], "quests": player["quests"]})
    return deltas


async def quest_request(kind, send, player, message):
    key = kind
    if kind == "RaamuzahQuest":
        key = (kind, message.get("idQuest")) if is_id(message.get("idQuest")) else None
    fields = {k: v for k, v in message.items() if k != "Type"}
    say("devserver: %s %s" % (kind, json.dumps(fields)))
    if key in QUEST_ADVANCES:
        notice = QUEST_STARTED_NOTICE if kind in QUEST_STARTS else QUEST_ADVANCED_NOTICE
        deltas = quest_deltas(player, QUEST_ADVANCES[key], notice, kind in QUEST_STARTS)
        if deltas:
            await send({"Type": "Deltas", "deltas": deltas})


def quest_command(what):
    async def run(send, player, argument):
        words = argument.split()
        number = command_number(words[0]) if 1 <= len(words) <= 2 else None
        flag = QUEST_FLAGS.get(words[1].lower()) if len(words) == 2 else True
        if number is None or flag is None:
            return
        say("devserver: /%s %d %s" % (what, number, "true" if flag else "false"))
        deltas = quest_deltas(player, [(what, number, flag)], "You got the %s %d." % (what, number))
        if deltas:
            await send({"Type": "Deltas", "deltas": deltas})
    return run


CHAT_COMMANDS["mark"], CHAT_COMMANDS["quest"] = quest_command("mark"), quest_command("quest")


async def warlock(send, player):
    """The Warlock shoots at the character every WARLOCK_SHOT_EVERY
    seconds and raises a wall beside itself every WARLOCK_WALL_EVERY."""
    warlock_at = next(e for e in WORLD_ENTITIES if e["entityId"] == WARLOCK_ID)
    tick = 0
    while True:
        await asyncio.sleep(1)
        tick += 1
        if tick % WARLOCK_SHOT_EVERY == 0:
            await send({"Type": "Deltas", "deltas": [
                dict(FIREBALL, event="spawnProjectile", entityId=WARLOCK_ID, target={"id": player["id"]}, worldInd=0),
                {"event": "damageEntity", "entityId": player["id"], "damage": WARLOCK_DAMAGE, "buff": False}]})
        if tick % WARLOCK_WALL_EVERY == 1:
            await raise_wall(send, player, warlock_at["x"] - 1, warlock_at["y"])


# --- The busiest scene: a crowd in sight of the start, all of it moving,
# talking, fighting and dropping loot every second.
CROWD_MONSTERS, CROWD_PLAYERS = 40, 8
CROWD_HITS = 4
CROWD_DROP_SECONDS, CROWD_RESPAWN_SECONDS = 15, 10
# Ids apart from every other entity's (the walls take 7000-16999, the
# character's drops 8000 on).
CROWD_MONSTER_ID, CROWD_PLAYER_ID, CROWD_DROP_ID = 6000, 6500, 100000
CROWD_KINDS = [("Rat", 20), ("Wolf", 45), ("Orc", 60), ("Blob", 30), ("Spider", 35)]
CROWD_LINES = ["Selling {n} arrows, cheap!", "[c_red]Red[/c] alert number {n}", "Level {n} and climbing",
               "Anyone seen the Warlock? ({n})", "gg {n}"]


class Crowd:
    def __init__(self, rng):
        self.rng = rng
        self.monsters = {}  # id -> record (home, at, hp, kind, down: seconds until it returns or None)
        for k in range(CROWD_MONSTERS):
            name, hp = CROWD_KINDS[k % len(CROWD_KINDS)]
            home = (3 + (k % 10) * 2, 4 + (k // 10) * 3)  # walks stay on the room's tiles
            self.monsters[CROWD_MONSTER_ID + k] = {"home": home, "at": home, "hp": hp, "maxHp": hp, "name": name,
                                                   "down": None}
        self.players = {CROWD_PLAYER_ID + k: {"home": (3 + k * 2, 17), "at": (3 + k * 2, 17),
                                              "name": "Crowd%d" % k} for k in range(CROWD_PLAYERS)}
        self.drops = {}  # id -> seconds left
        self.next_drop = CROWD_DROP_ID
        self.tick = 0

    def monster(self, monster_id):
        m = self.monsters[monster_id]
        return {"type": 5, "entityId": monster_id, "worldInd": 0, "x": m["at"][0], "y": m["at"][1],
                "name": m["name"], "hp": m["hp"], "maxHp": m["maxHp"]}

    def entered(self):
        """The crowd's create events, sent after World."""
        players = [{"type": 1, "entityId": i, "worldInd": 0, "x": p["at"][0], "y": p["at"][1], "name": p["name"],
                    "level": 10 + i % 50, "hp": 100, "maxHp": 100, "visible": True, "outfit": "player"}
                   for i, p in self.players.items()]
        return [{"event": "create", "entity": e} for e in [self.monster(i) for i in self.monsters] + players]

    def step(self, walker, entity_id):
        (hx, hy), (x, y) = walker["home"], walker["at"]
        choices = [s for s in STEPS if abs(x + s[0] - hx) <= WALK_REACH and abs(y + s[1] - hy) <= WALK_REACH]
        dx, dy, face = self.rng.choice(choices)
        walker["at"] = (x + dx, y + dy)
        return {"event": "move", "entityId": entity_id, "x": dx, "y": dy, "face": face}

    def second(self):
        """One second of the crowd: its Deltas events."""
        self.tick += 1
        deltas = []
        for drop_id in list(self.drops):
            self.drops[drop_id] -= 1
            if self.drops[drop_id] <= 0:
                del self.drops[drop_id]
                deltas.append({"event": "delete", "entityId": drop_id})
        standing = []
        for monster_id, m in self.monsters.items():
            if m["down"] is not None:
                m["down"] -= 1
                if m["down"] <= 0:
                    m.update(down=None, hp=m["maxHp"], at=m["home"])
                    deltas.append({"event": "create", "entity": self.monster(monster_id)})
                continue
            standing.append(monster_id)
            deltas.append(self.step(m, monster_id))
        deltas += [self.step(p, i) for i, p in self.players.items()]
        for k in range(2):
            speaker = CROWD_PLAYER_ID + (self.tick * 2 + k) % CROWD_PLAYERS
            line = CROWD_LINES[(self.tick + k) % len(CROWD_LINES)].format(n=self.tick * 2 + k)
            deltas.append({"event": "showMessages", "entityId": speaker, "worldInd": 0, "textual": line})
        if standing:
            shooter = CROWD_PLAYER_ID + self.tick % CROWD_PLAYERS
            deltas.append(dict(FIREBALL, event="spawnProjectile", entityId=shooter,
                               target={"id": self.rng.choice(standing)}, worldInd=0))
        for monster_id in self.rng.sample(standing, min(CROWD_HITS, len(standing))):
            m = self.monsters[monster_id]
            damage = self.rng.randint(3, 15)
            m["hp"] -= damage
            deltas.append({"event": "damageEntity", "entityId": monster_id, "damage": damage, "buff": False})
            if m["hp"] <= 0:
                m["down"] = CROWD_RESPAWN_SECONDS
                drop_id, self.next_drop = self.next_drop, self.next_drop + 1
                self.drops[drop_id] = CROWD_DROP_SECONDS
                gold = self.rng.random() < 0.5
                deltas.append({"event": "delete", "entityId": monster_id})
                deltas.append({"event": "create", "entity": {
                    "type": 4, "entityId": drop_id, "worldInd": 0, "x": m["at"][0], "y": m["at"][1],
                    "itemId": 0 if gold else POTION_ITEM_ID, "amount": self.rng.randint(1, 100) if gold else 1}})
        return deltas

    async def run(self, send):
        while True:
            await asyncio.sleep(1)
            await send({"Type": "Deltas", "deltas": self.second()})


# --- The virtual clock: the running loop's clock replaced by the times read
# on standard input.
class VirtualClock:
    def __init__(self, loop):
        self.now = 0.0
        loop.time = lambda: self.now

    async def follow(self, loop, stop):
        reader = asyncio.StreamReader()
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        while True:
            line = await reader.readline()
            if not line:
                break
            try:
                target = float(line)
            except ValueError:
                continue
            if target == target and target > self.now:  # not NaN, not back
                self.now = target
            # What fell due runs, and what it awaited (a send) goes on.
            for _ in range(4):
                await asyncio.sleep(0)
            say("devserver: clock %.6f" % self.now)
        # Without times to follow, the machine's clock takes over from here,
        # so that closing the connections ends within their time limits.
        ended, at = self.now, time.monotonic()
        loop.time = lambda: ended + (time.monotonic() - at)
        if not stop.done():
            stop.set_result(None)


# How long a connection still waits for the game's side of the close
# handshake when the server shuts down.
SHUTDOWN_CLOSE_SECONDS = 0.1


async def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--web-port", type=int, default=2082)
    parser.add_argument("--lobby-port", type=int, default=2083)
    parser.add_argument("--chat-every", type=float, default=15.0,
                        help="seconds between the lines of the character beside the start")
    parser.add_argument("--walk-every", type=float, default=2.0, help="seconds between the monsters' steps")
    parser.add_argument("--respawn-every", type=float, default=30.0, help="seconds between the rat's respawns")
    parser.add_argument("--seed", type=int, default=55, help="seed of the monsters' walk")
    parser.add_argument("--busiest", action="store_true",
                        help="the busiest scene: a crowd of monsters and players moving, talking and fighting")
    parser.add_argument("--clock", choices=("wall", "stdin"), default="wall",
                        help="the server's clock: the machine's, or the times read on standard input")
    parser.add_argument("--account", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                        "devserver.ini"))
    parser.add_argument("--data-dir", help="the folder that keeps the accounts and characters created "
                                           "(without it they last as long as the server)")
    parser.add_argument("--ping-timeout", type=float, default=20.0,
                        help="seconds the game has to answer the socket's keepalive ping before the server "
                             "closes the connection (tests give a loaded machine's game more)")
    parser.add_argument("--test-hash-cost", action="store_true",
                        help="for tests: hash passwords at a cost of microseconds, not some 50 ms "
                             "(a data folder written so is read so)")
    args = parser.parse_args()
    if args.test_hash_cost:
        use_test_hash_cost()
    if args.busiest:
        given = " ".join(sys.argv[1:])
        args.chat_every = args.chat_every if "--chat-every" in given else 1.0
        args.walk_every = args.walk_every if "--walk-every" in given else 1.0
    try:
        servers = Servers(load_account(args.account), max(0.05, args.chat_every), max(0.05, args.walk_every),
                          max(0.05, args.respawn_every), args.seed, args.busiest, args.data_dir)
    except StoreError as error:
        sys.exit("devserver: %s" % error)
    clock = VirtualClock(asyncio.get_running_loop()) if args.clock == "stdin" else None
    lobby = await websockets.serve(servers.game, "127.0.0.1", args.lobby_port, max_size=MAX_MESSAGE_BYTES,
                                   ping_timeout=args.ping_timeout)
    servers.lobby_port = lobby.sockets[0].getsockname()[1]
    web = await asyncio.start_server(servers.http, "127.0.0.1", args.web_port, limit=MAX_REQUEST_BYTES)
    web_port = web.sockets[0].getsockname()[1]
    print("devserver: web API on 127.0.0.1:%d, game server on 127.0.0.1:%d" % (web_port, servers.lobby_port),
          flush=True)
    stop = asyncio.get_running_loop().create_future()
    for sig in (signal.SIGTERM, signal.SIGINT):
        asyncio.get_running_loop().add_signal_handler(sig, stop.set_result, None)
    if clock:
        following = asyncio.ensure_future(clock.follow(asyncio.get_running_loop(), stop))
    await stop
    # Each connection is sent its close and its end at once: a game that is
    # not reading (a test holding it while it stops the server) would
    # otherwise hold the server for the handshake's whole wait.
    for connection in list(lobby.websockets):
        connection.close_timeout = SHUTDOWN_CLOSE_SECONDS
    lobby.close()
    web.close()
    await lobby.wait_closed()


if __name__ == "__main__":
    asyncio.run(main())
