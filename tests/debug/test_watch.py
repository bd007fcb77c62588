#!/usr/bin/python3
"""Watches and conditional breakpoints, spoken to as vxdbg speaks to the
headless runner on the demo: a breakpoint in the bytecode mover's Step that
stops only when its condition holds, watches of the stopped mover's
variables, and a watch of a name the game does not have.

    test_watch.py <runner> <data.win> <vxexpr>

Every wait is for a reply or a console line; the time limit only ends a run
that would otherwise hang.
"""
import io
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ARGS = sys.argv[1:4] if len(sys.argv) > 3 else []
del sys.argv[1:len(ARGS) + 1]
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "vxdbg"))
import test_link  # noqa: E402
import vxdbg  # noqa: E402

if ARGS:
    test_link.RUNNER, test_link.GAME = ARGS[0], ARGS[1]
VXEXPR = ARGS[2] if ARGS else "build/asan/tools/vxdbg/vxexpr"
LIMIT = test_link.LIMIT
REAL, STRING, BOOL = 0, 1, 13


class WatchTest(test_link.ClientCase):
    def setUp(self):
        super().setUp()
        self.session = vxdbg.Session(self.debugger, out=io.StringIO(), vxexpr=VXEXPR)

    def watch(self, *texts):
        """The values of the expressions where the game stands."""
        answers = self.debugger.watches([(n, vxdbg.pack_expression(t, tool=VXEXPR)) for n, t in enumerate(texts)])
        self.assertEqual([n for n, _ in answers], list(range(len(texts))))
        return [value for _, value in answers]

    def number(self, text):
        [(kind, payload)] = self.watch(text)
        self.assertIn(kind, (REAL, BOOL), "%s answered kind %d" % (text, kind))
        return payload

    def stopped_mover(self):
        """The variables of the instance the game stopped in (the snapshot's
        instance section)."""
        paused, snap = self.debugger.snapshot(vxdbg.SNAP_SELF)
        self.assertTrue(paused)
        return snap["self_variables"]

    @staticmethod
    def condition(text):
        """A breakpoint condition as the link takes it."""
        return vxdbg.pack_expression(text, condition=True, tool=VXEXPR)

    def stop_where(self, address, condition, resume=False):
        """Sets the breakpoint with its condition (a text, or one packed
        beforehand), resumes the stopped game when asked (once the
        breakpoint is in place, so that it sees every frame from where the
        game stands), waits for the stop and clears it again (the game
        stays paused there)."""
        if isinstance(condition, str):
            condition = self.condition(condition)
        self.debugger.set_breakpoints([(address, True, condition)])
        if resume:
            self.debugger.resume()
        self.assertTrue(self.session.wait_paused(LIMIT))
        self.debugger.set_breakpoints([(address, False)])

    def test_conditional_breakpoint_and_watches_in_the_bytecode_mover(self):
        mover = next(o for o in self.session.game["objects"] if o["name"] == "obj_vm_mover")
        code, address = next((e[2], e[3]) for e in mover["events"] if e[0] == 3)
        entry = self.session.entries[code]
        address += entry["pairs"][0][0]

        # x > 200: the mover stops with its x above 200 (its instance
        # section read while stopped).
        self.stop_where(address, "x > 200")
        mover = self.stopped_mover()
        x, hspeed = mover["x"], mover["hspeed"]
        self.assertGreater(x, 200)
        self.assertNotEqual(hspeed, 0)
        # Watches run in the stopped context (self is the mover): x + hspeed
        # is the sum of the two fields.
        self.assertEqual(self.number("x"), x)
        self.assertEqual(self.number("x + hspeed"), x + hspeed)
        self.assertEqual(self.number("self.x > 200"), 1)

        # A condition that holds only some frames ahead: the game runs
        # through the frames where it is false and stops at the first one
        # where it holds. (Set before the game goes on: the frames the game
        # ran while the tool packed it would not be looked at.)
        threshold = x + 20 * abs(hspeed)
        self.stop_where(address, "x > %r" % threshold, resume=True)
        later = self.stopped_mover()["x"]
        self.assertGreater(later, threshold)
        self.assertLessEqual(later, threshold + abs(hspeed))

        # A name the game does not have answers "Unable to evaluate", as
        # does its neighbour in the same request; the good watch after them
        # answers.
        [unknown, also, (good, value)] = self.watch("no_such_variable_here", "1 + no_such_variable_here", "x")
        self.assertEqual((unknown, also), ((STRING, "Unable to evaluate"),) * 2)
        self.assertEqual((good, value), (REAL, later))

        # The game runs on: resumed, it stops again in a later frame. (Its
        # mover stays in its room for 120 frames: the conditions are packed
        # while the game stands, so that no frame goes by for the tool.)
        further = self.condition("x > %r" % later)
        self.debugger.resume()
        self.assertFalse(self.debugger.snapshot(0)[0])
        self.stop_where(address, further)
        self.assertGreater(self.stopped_mover()["x"], later)

        # vxdbg's own commands: a watch and a conditional breakpoint.
        out = self.session.out
        self.session.run(["break", entry["name"], str(vxdbg.line_of_offset(entry, entry["pairs"][0][0])), "if",
                          "x", ">", "200"])
        self.debugger.resume()
        self.assertTrue(self.session.wait_paused(LIMIT))
        self.session.run(["watch", "x", "+", "hspeed"])
        self.assertIn("x + hspeed = ", out.getvalue())
        self.session.run(["clear"])
        self.session.run(["resume"])
        self.assertIsNone(self.runner.process.poll())


class MissingPiecesTest(unittest.TestCase):
    """What the client says, in one sentence and no traceback, when its
    expression tool is missing or no game listens."""

    def test_a_missing_tool_and_no_game_each_give_one_sentence(self):
        with self.assertRaisesRegex(ValueError, "expression tool /no/such/vxexpr is missing"):
            vxdbg.pack_expression("x", tool="/no/such/vxexpr")
        import socket
        import subprocess
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        done = subprocess.run([sys.executable, vxdbg.__file__, "--port", str(port)], capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, timeout=LIMIT)
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stderr, "^vxdbg: no game listens on 127.0.0.1:%d" % port)
        self.assertEqual(done.stderr.count("\n"), 1)
        self.assertNotIn("Traceback", done.stderr)


if __name__ == "__main__":
    unittest.main()
