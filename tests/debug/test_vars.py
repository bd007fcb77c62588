#!/usr/bin/python3
"""What the debugger reads of a stopped game: the call stack with the
arguments and locals of every bytecode frame, and instances' variables by
id, spoken to through tools/vxdbg against the headless demo.

The runner is started as test_link.py starts it (its arguments: the runner
and the game data). Every wait is for a reply or a console line; the time
limit only ends a run that would otherwise hang.
"""
import io
import os
import struct
import sys
import unittest

import test_link  # takes the runner and game arguments off sys.argv
from test_link import LIMIT

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "vxdbg"))
import vxdbg  # noqa: E402

F32 = struct.Struct("<f")


def f32(x):
    return F32.unpack(F32.pack(x))[0]


def line_holding(entry, text):
    """The source line number whose text holds text."""
    for n, line in enumerate(entry["source"].split("\n"), 1):
        if text in line:
            return n
    raise AssertionError("no line holds %r" % text)


class DebuggerVariablesTest(test_link.ClientCase):

    def test_own_variables_go_by_name_until_the_description_is_sent(self):
        d = self.debugger
        _, snap = d.snapshot(vxdbg.FLAG_INSTANCES)
        ids = [i for i, _ in snap["instances"]]
        found = d.instances(ids + [-5, 0x7FFFFFF0])
        self.assertIsNone(found[-5])
        self.assertIsNone(found[0x7FFFFFF0])
        named = [key for i in ids for key, _ in found[i]["own"]]
        self.assertTrue(named, "the demo's first room has instances with own variables")
        self.assertTrue(all(isinstance(key, str) for key in named), named)

        game = d.game_data()
        found = d.instances(ids)
        keyed = [key for i in ids for key, _ in found[i]["own"]]
        self.assertEqual(sorted(game["variables"][k] for k in keyed), sorted(named))

    def test_the_stack_inside_the_trail_script(self):
        d = self.debugger
        session = vxdbg.Session(d, out=io.StringIO())
        names = {name: vid for vid, name in session.game["variables"].items()}
        code, address = next((s[0], s[1]) for s in session.game["scripts"] if s[3] == "scr_vm_trail")
        trail = session.entries[code]
        at = vxdbg.offset_of_line(trail, line_holding(trail, "call draw_circle"))
        mover = next(o for o in session.game["objects"] if o["name"] == "obj_vm_mover")
        draw_code, draw_address = next((e[2], e[3]) for e in mover["events"] if e[0] == 8)
        draw = session.entries[draw_code]
        call = vxdbg.offset_of_line(draw, line_holding(draw, "call scr_vm_trail"))

        d.set_breakpoints([(address + at, True)])
        self.assertTrue(session.wait_paused(LIMIT))
        paused, snap = d.snapshot(vxdbg.SNAP_LOCALS | vxdbg.SNAP_SELF | vxdbg.SNAP_STACK)
        self.assertTrue(paused)
        self.assertEqual((snap["code"], snap["pc"]), (address, at))
        # The script's locals and arguments (x and y of the mover).
        self.assertEqual(snap["locals"], [(names["radius"], (0, 56.0))])
        args = snap["stack"]["arguments"]
        self.assertEqual([kind for kind, _ in args], [0, 0])
        # Its caller: the Draw event, stopped at its call.
        frames = snap["stack"]["frames"]
        self.assertEqual(len(frames), 1)
        caller = frames[0]
        # The position saved at the call is where the event goes on: just
        # past the call instruction (word and function operand).
        self.assertEqual((caller["code"], caller["pc"]), (draw_address, call + 8))
        self.assertEqual(caller["arguments"], [])
        self.assertEqual(caller["locals"], [])
        self.assertIsInstance(caller["self"], int)
        self.assertEqual(snap["self"], caller["self"])

        # The mover read by id: x and y are the script's arguments, hspeed
        # what its Create event set, and its own variables by id.
        v = d.instances([caller["self"]])[caller["self"]]
        self.assertEqual(v, snap["self_variables"])
        self.assertEqual(v["id"], caller["self"])
        self.assertEqual((f32(args[0][1]), f32(args[1][1])), (v["x"], v["y"]))
        self.assertEqual(v["hspeed"], 1.0)
        self.assertEqual(v["vspeed"], -0.5)
        own = dict(v["own"])
        self.assertEqual(own[names["colour"]], (0, 2134256.0))
        self.assertEqual(own[names["blend"]], (0, 16777215.0))

        # The command line shows the same.
        out = io.StringIO()
        session.out = out
        session.run(["stack"])
        session.run(["vars"])
        text = out.getvalue()
        self.assertIn("#0 %s line" % trail["name"], text)
        self.assertIn("#1 %s line %d" % (draw["name"], line_holding(draw, "call scr_vm_trail")), text)
        self.assertIn("radius = 56", text)
        self.assertIn("colour", text)

        d.set_breakpoints([(address + at, False)])
        d.resume()
        self.assertFalse(d.snapshot(0)[0])


if __name__ == "__main__":
    unittest.main()
