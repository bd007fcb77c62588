#!/usr/bin/python3
"""The development server's character status and ranking, as a client of
its game WebSocket: the character record's status values (vocation,
promotions, blessings, coins, premium time, bank, frags), a ranking
request answered with ten rows [value, vocation, name] of its category
(the window's "Top 10"; an unknown category unanswered), and experience
for a monster killed.
Run with the path of tools/devserver/devserver.py; prints one closing line."""
import asyncio
import base64
import json
import subprocess
import sys
import time
import zlib

import websockets

PREMIUM_MS = (12 * 24 + 5) * 60 * 60 * 1000


def level_total(n, f=50):
    """The game's experience table: the total of level n."""
    return -(-(f * n ** 3 - 150 * n ** 2 + 400 * n) // 3)


async def play(lobby, check):
    async with websockets.connect("ws://127.0.0.1:%d" % lobby) as ws:
        async def next_of(kind, limit=5.0):
            """The next message of the kind (the event of a Deltas for an
            event name); None when none comes in time."""
            parts = {}
            try:
                while True:
                    m = json.loads(await asyncio.wait_for(ws.recv(), limit))
                    if m["Type"] == "Chunked":
                        parts[m["i"]] = m["subStr"]
                        if len(parts) == m["of"]:
                            text = "".join(parts[i] for i in sorted(parts))
                            m = json.loads(zlib.decompress(base64.b64decode(text[1:])))
                            parts = {}
                    if m["Type"] == kind:
                        return m
                    if m["Type"] == "Deltas":
                        for d in m["deltas"]:
                            if d.get("event") == kind:
                                return d
            except asyncio.TimeoutError:
                return None

        async def deltas_with(event, limit=5.0):
            """The events of the next Deltas that holds one named so."""
            try:
                while True:
                    m = json.loads(await asyncio.wait_for(ws.recv(), limit))
                    if m["Type"] == "Deltas" and any(d.get("event") == event for d in m["deltas"]):
                        return m["deltas"]
            except asyncio.TimeoutError:
                return []

        async def send(message):
            await ws.send(json.dumps(message))

        before = int(time.time() * 1000)
        await send({"Type": "ReqChar", "character": 2, "version": "4.1.11"})
        c = (await next_of("ResChar"))["character"]
        after = int(time.time() * 1000)
        check("vocation", c["vocation"] == 2)
        check("promotions", c["promotions"] == {"Advanced": {"bought": True}, "Superior": {"bought": False},
                                                "Exalted": {"bought": True}})
        check("blessings", len(c["bless"]) == 5 and sum(b["bought"] for b in c["bless"]) == 3)
        check("coins", c["coins"] == 40)
        check("premium", before + PREMIUM_MS <= c["premium"]["expires"] <= after + PREMIUM_MS)
        check("bank", c["bank"]["deposited"] == 1500)
        check("frags", len(c["pvp"]["timer"]["frags"]) == 2 and c["pvp"]["timer"]["skullExpire"] == {"white": 1})
        # The guild's list and the level ranking give each name the level
        # and vocation the game shows elsewhere: the character leads at its
        # own level, named once; Arvid is at the character list's level.
        guild = await next_of("guildUpdateList")
        members = [m for m in guild["guild"] if m[4] == "Alpha"] if guild else []
        names = [m[0] for m in members]
        check("the character leads its guild at its level",
              bool(members) and members[0][:3] == ["Brenna", 31, 2] and len(set(names)) == len(names)
              and ["Arvid", 8, 2] in [m[:3] for m in members])

        await send({"Type": "ranking", "option": "Everything"})
        await send({"Type": "ranking", "option": "Magic"})
        answer = await next_of("ranking")
        rows = answer["rankList"] if answer else []
        check("ten rows", answer is not None and answer["entityId"] == 1002 and len(rows) == 10)
        check("rows [value, vocation, name], best first",
              all(isinstance(r[0], int) and r[1] in (1, 2, 4, 8, 16) and isinstance(r[2], str) for r in rows)
              and [r[0] for r in rows] == sorted((r[0] for r in rows), reverse=True))
        await send({"Type": "ranking", "option": "Level"})
        level = await next_of("ranking")
        check("the category shows", level is not None and level["rankList"] != rows)
        levels = {r[2]: r[:2] for r in level["rankList"]} if level else {}
        check("the level ranking agrees with the characters and the guild",
              levels.get("Brenna") == [31, 2] and levels.get("Arvid") == [8, 2]
              and all(levels.get(m[0], m[1:3]) == m[1:3] for m in members)
              and [r[0] for r in level["rankList"]] == sorted((r[0] for r in level["rankList"]), reverse=True))

        # The Blob (5 hit points) falls to one Attack.
        await send({"Type": "Attack", "id": 5008})
        gain = await next_of("experienceGain")
        check("experience for the kill", gain is not None and gain["entityId"] == 1002 and gain["experienceGain"] > 0)

        # The practice rat completes Brenna's level 31 (37 points in at the
        # start, the Blob's gain on top) and goes on into level 32: the level
        # and the experience into it follow the game's table.
        await send({"Type": "Attack", "id": 5001})
        events = await deltas_with("levelUp")
        gains = [d["experienceGain"] for d in events if d["event"] == "experienceGain"]
        ups = [d for d in events if d["event"] == "levelUp"]
        had = 37 + (gain["experienceGain"] if gain else 0)
        span = level_total(31) - level_total(30)
        check("one level for the rat", len(gains) == 1 and len(ups) == 1 and ups[0]["level"] == 32)
        check("the experience left over counts into the new level",
              len(gains) == 1 and len(ups) == 1 and ups[0]["experience"] == had + gains[0] - span
              and 0 <= ups[0]["experience"] < level_total(32) - level_total(31))


def main():
    server = subprocess.Popen([sys.executable, sys.argv[1], "--web-port", "0", "--lobby-port", "0",
                               "--walk-every", "1000", "--respawn-every", "1000", "--chat-every", "1000"],
                              stdout=subprocess.PIPE, text=True)
    failures = []
    checks = []

    def check(what, ok):
        checks.append(what)
        if not ok:
            failures.append(what)

    try:
        line = server.stdout.readline()
        lobby = int(line.strip().rsplit(":", 1)[-1])
        asyncio.run(asyncio.wait_for(play(lobby, check), 60))
    finally:
        server.terminate()
        server.wait()
    for what in failures:
        print("failed: " + what)
    print("%d passed, %d failed" % (len(checks) - len(failures), len(failures)))
    return 1 if failures or len(checks) != 15 else 0


if __name__ == "__main__":
    sys.exit(main())
