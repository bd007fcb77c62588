#!/usr/bin/python3
"""The development server's hotkey bar and pushes, as a client of its game
WebSocket: the bar a HotkeyUpdate sends is the one the next ResChar gives
(a bar of another shape, or of another character, is not kept; whole
numbers written with a fraction, as the game writes them, count), and a
pushPlayer moves a player beside the character onto a free tile only.
Run with the path of tools/devserver/devserver.py; prints one closing line."""
import asyncio
import base64
import json
import subprocess
import sys
import zlib

import websockets

PRESET = [["inv", 7, 5], ["inv", 11, 3], ["spells", 0, 1], ["inv", 13, 2], ["runes", 11, 3]] + [-4] * 7


async def play(lobby, failures):
    def check(what, ok):
        if not ok:
            failures.append(what)

    async with websockets.connect("ws://127.0.0.1:%d" % lobby) as ws:
        async def next_of(kind, limit=5.0):
            """The next message of the kind (a Deltas with that event for
            an event name); None when none comes in time."""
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

        async def send(message):
            await ws.send(json.dumps(message))

        ask = {"Type": "ReqChar", "character": 2, "version": "4.1.11"}
        await send(ask)
        check("the preset bar", (await next_of("ResChar"))["character"]["hotkeys"] == PRESET)
        # As the game writes numbers: each with a fraction.
        chosen = [["inv", 7, 5], -4, ["spells", 1, 1]]
        await ws.send('{"entityId":1002.0,"Type":"HotkeyUpdate","hotkeys":[["inv",7.0,5.0],-4.0,["spells",1.0,1.0]]}')
        await ws.send('{"entityId":1002.0,"Type":"HotkeyUpdate","hotkeys":[["inv",7.5,5.0]]}')
        await send({"entityId": 1002, "Type": "HotkeyUpdate", "hotkeys": [["potions", 7, 5]]})
        await send({"entityId": 1001, "Type": "HotkeyUpdate", "hotkeys": [-4]})
        await send({"entityId": 1002, "Type": "HotkeyUpdate", "hotkeys": [-4] * 13})
        await send(ask)
        check("the bar kept", (await next_of("ResChar"))["character"]["hotkeys"] == chosen)

        # Ann at (12, 8), the character at (10, 10): not beside her yet.
        await send({"Type": "pushPlayer", "player": 5101, "x": 13, "y": 7})
        check("no push from afar", await next_of("teleportEntity", 1.0) is None)
        await send({"Type": "Input", "face": 1})  # to (11, 9)
        await send({"Type": "pushPlayer", "player": 5101, "x": 13, "y": 6})  # the Trader's tile
        await ws.send('{"Type":"pushPlayer","player":5101.0,"x":13.0,"y":7.0}')
        moved = await next_of("teleportEntity")
        check("the push", moved == {"event": "teleportEntity", "entityId": 5101, "x": 13, "y": 7, "worldInd": 0})
        await send({"Type": "pushPlayer", "player": 5101, "x": 13, "y": 8})  # she is no longer beside
        check("no second push", await next_of("teleportEntity", 1.0) is None)


def main():
    server = subprocess.Popen([sys.executable, sys.argv[1], "--web-port", "0", "--lobby-port", "0",
                               "--walk-every", "1000", "--respawn-every", "1000", "--chat-every", "1000"],
                              stdout=subprocess.PIPE, text=True)
    failures = []
    try:
        line = server.stdout.readline()
        lobby = int(line.strip().rsplit(":", 1)[-1])
        asyncio.run(asyncio.wait_for(play(lobby, failures), 60))
    finally:
        server.terminate()
        server.wait()
    for what in failures:
        print("failed: " + what)
    checks = 7
    print("%d passed, %d failed" % (checks - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
