#!/usr/bin/python3
"""The game's servers, played locally for development: the web API over
HTTP and the game server's WebSocket, both on 127.0.0.1 only.

The web API answers the game's routes (/login, /register, /recover,
/createCharacter, /online) with JSON replies; a login with the canned
account of devserver.ini answers GotAccount with its two characters and the
game server's port. The game server answers ReqChar with the character's
start-up data (255 items, 38 spells) as a compressed split message, then
World with the entities around the character, and echoes every Ping. Every message carries a running seq.
In the world a Chat line comes back to its speaker as a chat event, the
character beside the start says a line every --chat-every seconds, and an
Attack on the practice monster kills it and raises the player a level;
until then the server hits it every 2 s and heals it every 5 s (Deltas
damageEntity and healEntity), so that its numbers show.

Everything the game sends is checked where it enters: request and message
sizes, JSON, member kinds. Run: devserver.py [--web-port N] [--lobby-port N]
(0 lets the system choose); it prints one line with both ports, then serves
until it is stopped.
"""
import argparse
import asyncio
import base64
import configparser
import json
import os
import signal
import sys
import zlib

import websockets

CLIENT_VERSION = "4.1.11"
MAX_REQUEST_BYTES = 64 * 1024
MAX_MESSAGE_BYTES = 64 * 1024
CHUNK_BYTES = 1024
MAX_CHAT_CHARS = 1024
SPEAKER_ID = 5003
PRACTICE_MONSTER_ID = 5001
SPEAKER_LINES = ["Welcome to the village!", "Mind the rats by the well.", "[c_red]This is not red."]

CHARACTERS = [
    {"id": 1, "name": "Arvid", "level": 8, "lastLogin": 1700000000000, "outfit": "Citizen",
     "feet": 0x203040, "legs": 0x804020, "body": 0x2020C0, "head": 0x80B0E0},
    {"id": 2, "name": "Brenna", "level": 31, "lastLogin": 1700000500000, "outfit": "Citizen",
     "feet": 0x303030, "legs": 0x206020, "body": 0xC04020, "head": 0x90C0F0},
]


def load_account(path):
    parser = configparser.ConfigParser()
    if not parser.read(path):
        sys.exit("devserver: cannot read " + path)
    section = parser["account"]
    return {"email": section.get("email", ""), "user": section.get("user", ""),
            "password": section.get("password", "")}


def is_text(value, limit=256):
    return isinstance(value, str) and 0 < len(value) <= limit


def reply(status, body):
    text = json.dumps(body)
    reason = {200: "OK", 400: "Bad Request", 401: "Unauthorized", 404: "Not Found", 409: "Conflict",
              413: "Payload Too Large"}.get(status, "Status")
    return ("HTTP/1.1 %d %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
            "Connection: close\r\n\r\n%s" % (status, reason, len(text.encode()), text)).encode()


class Servers:
    def __init__(self, account, chat_every=15.0):
        self.account = account
        self.lobby_port = 0
        self.chat_every = chat_every

    # --- The web API.

    def route(self, method, path, body):
        if method == "GET" and path == "/online":
            return reply(200, {"Type": "online", "online": 1, "version": CLIENT_VERSION})
        if method != "POST":
            return reply(404, {"Type": "NoRoute"})
        try:
            request = json.loads(body.decode("utf-8")) if body else None
        except (UnicodeDecodeError, ValueError):
            request = None
        if not isinstance(request, dict):
            return reply(400, {"Type": "MissingBody"})
        if path == "/login":
            return self.login(request)
        if path == "/register":
            if not all(is_text(request.get(k)) for k in ("E", "U", "P")):
                return reply(400, {"Type": "MissingBody"})
            if request["E"] == self.account["email"]:
                return reply(409, {"Type": "EmailExists"})
            if request["U"] == self.account["user"]:
                return reply(409, {"Type": "UsernameExists"})
            return reply(200, {"Type": "CreationSuccess"})
        if path == "/recover":
            if not is_text(request.get("E")):
                return reply(400, {"Type": "MissingBody"})
            return reply(200, {"Type": "PasswordReset"})
        if path == "/createCharacter":
            if not is_text(request.get("createdCharacter"), 38):
                return reply(400, {"Type": "MissingBody"})
            return reply(200, {"Type": "CreationCharacterSuccess"})
        return reply(404, {"Type": "NoRoute"})

    def login(self, request):
        password = request.get("P")
        if "E" in request:
            name, known = request.get("E"), self.account["email"]
            if request.get("V") != CLIENT_VERSION:
                return reply(200, {"Type": "WrongVersion"})
        else:
            name, known = request.get("U"), self.account["user"]
        if not is_text(name) or not is_text(password):
            return reply(400, {"Type": "MissingBody"})
        if name != known or password != self.account["password"]:
            return reply(401, {"Type": "WrongCredential"})
        return reply(200, {"Type": "GotAccount", "accountId": CHARACTERS, "lobbyPort": self.lobby_port})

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

        player = {"id": None, "level": 0, "speaker": None, "practice": None, "ratFell": False}

        async def speak():
            line = 0
            while True:
                await asyncio.sleep(self.chat_every)
                await send({"Type": "Deltas", "deltas": [
                    {"event": "showMessages", "entityId": SPEAKER_ID, "worldInd": 0,
                     "textual": SPEAKER_LINES[line % len(SPEAKER_LINES)]}]})
                line += 1

        try:
            await self.converse(socket, send, send_split, player, speak)
        finally:
            for task in (player["speaker"], player["practice"]):
                if task:
                    task.cancel()

    async def converse(self, socket, send, send_split, player, speak):
        async for data in socket:
            if len(data) > MAX_MESSAGE_BYTES:
                continue
            try:
                message = json.loads(data)
            except (UnicodeDecodeError, ValueError):
                continue
            if not isinstance(message, dict):
                continue
            kind = message.get("Type")
            if kind == "Ping" and isinstance(message.get("Time"), (int, float)):
                await send({"Type": "Ping", "Time": message["Time"]})
            elif kind == "ReqChar":
                if message.get("version") != CLIENT_VERSION:
                    await send({"Type": "WrongVersion"})
                    continue
                chosen = message.get("character")
                row = next((c for c in CHARACTERS if c["id"] == chosen or c["name"] == chosen), CHARACTERS[0])
                await send_split("ResChar", start_up_data(row))
                await send({"Type": "World", "entities": [
                    e for e in WORLD_ENTITIES if not (player["ratFell"] and e["entityId"] == PRACTICE_MONSTER_ID)]})
                player["id"], player["level"] = 1000 + row["id"], row["level"]
                if not player["speaker"]:
                    player["speaker"] = asyncio.ensure_future(speak())
                if not player["practice"]:
                    player["practice"] = asyncio.ensure_future(practice_monster(send))
            elif kind == "Chat" and player["id"] is not None:
                textual = message.get("textual")
                if is_text(textual, MAX_CHAT_CHARS):
                    await send({"Type": "Deltas", "deltas": [
                        {"event": "showMessages", "entityId": player["id"], "worldInd": 0, "textual": textual}]})
            elif (kind == "Attack" and player["id"] is not None and message.get("id") == PRACTICE_MONSTER_ID
                  and not player["ratFell"]):
                # It falls once: its hits and heals stop, and a second Attack
                # finds nothing.
                player["ratFell"] = True
                if player["practice"]:
                    player["practice"].cancel()
                player["level"] += 1
                level = player["level"]
                await send({"Type": "Deltas", "deltas": [
                    {"event": "delete", "entityId": PRACTICE_MONSTER_ID},
                    {"event": "experienceGain", "entityId": player["id"], "experienceGain": 120, "worldInd": 0},
                    {"event": "levelUp", "entityId": player["id"], "hp": 160, "maxHp": 160, "mp": 65,
                     "maxMp": 65, "level": level, "experience": 1000 * level, "moveSpeed": 3,
                     "currentAttributePoints": 1}]})


# The practice monster, hit every 2 s (the kinds of hit in turn) and healed
# every 5 s while it stands.
PRACTICE_HITS = [{"damage": 7, "buff": False}, {"damage": 12, "buff": False, "subType": 0},
                 {"damage": 19, "buff": False, "critical": True}, {"damage": 0, "buff": False}]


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


# The entities around the character's start (world 0, tile 10, 10): a
# monster, a drop and another player in sight, a monster of another world.
WORLD_ENTITIES = [
    {"type": 5, "entityId": 5001, "worldInd": 0, "x": 12, "y": 10, "name": "Rat", "hp": 20, "maxHp": 20},
    {"type": 4, "entityId": 5002, "worldInd": 0, "x": 9, "y": 12, "name": "Gold"},
    {"type": 1, "entityId": 5003, "worldInd": 0, "x": 7, "y": 8, "name": "Cedric", "visible": True},
    {"type": 5, "entityId": 5004, "worldInd": 1, "x": 11, "y": 11, "name": "Wolf"},
]


def start_up_data(row):
    character = {"type": 1, "entityId": 1000 + row["id"], "worldInd": 0, "x": 10, "y": 10,
                 "name": row["name"], "level": row["level"], "hp": 150, "maxHp": 150, "mp": 60, "maxMp": 60,
                 "outfit": row["outfit"], "feet_sprite_color": row["feet"], "legs_sprite_color": row["legs"],
                 "body_sprite_color": row["body"], "head_sprite_color": row["head"]}
    return {
        "Type": "ResChar",
        "character": character,
        "taskCollection": [],
        "dailyTasks": [],
        "forgeItems": [],
        "spells": [{"id": k, "name": "Spell %d" % k} for k in range(38)],
        "items": [{"id": k, "name": "Item %d" % k} for k in range(255)],
        "maxAtrDefense": 100,
        "movementFactor": 1,
        "formulaVariation": {},
        "timezone": 0,
    }


async def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--web-port", type=int, default=2082)
    parser.add_argument("--lobby-port", type=int, default=2083)
    parser.add_argument("--chat-every", type=float, default=15.0,
                        help="seconds between the lines of the character beside the start")
    parser.add_argument("--account", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                        "devserver.ini"))
    args = parser.parse_args()
    servers = Servers(load_account(args.account), max(0.05, args.chat_every))
    lobby = await websockets.serve(servers.game, "127.0.0.1", args.lobby_port, max_size=MAX_MESSAGE_BYTES)
    servers.lobby_port = lobby.sockets[0].getsockname()[1]
    web = await asyncio.start_server(servers.http, "127.0.0.1", args.web_port, limit=MAX_REQUEST_BYTES)
    web_port = web.sockets[0].getsockname()[1]
    print("devserver: web API on 127.0.0.1:%d, game server on 127.0.0.1:%d" % (web_port, servers.lobby_port),
          flush=True)
    stop = asyncio.get_running_loop().create_future()
    for sig in (signal.SIGTERM, signal.SIGINT):
        asyncio.get_running_loop().add_signal_handler(sig, stop.set_result, None)
    await stop
    lobby.close()
    web.close()


if __name__ == "__main__":
    asyncio.run(main())
