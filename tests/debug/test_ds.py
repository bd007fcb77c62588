#!/usr/bin/python3
"""The debugger's view of the game's data structures, against the headless
demo with -debugport 0: the list of rooms that the demo keeps is found among
the game's lists and listed through the contents command, an entry is
replaced through the edit command, and the demo's next status line, which it
builds by reading the list, shows the new value.

Every wait is for a reply or a console line; the time limit only ends a run
that would otherwise hang.
"""
import io
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# Takes the runner and the game off the command line and puts the client on
# the module path.
import test_link  # noqa: E402
import vxdbg  # noqa: E402

LIST = vxdbg.DS_KINDS["list"]


class DataStructureViewTest(test_link.ClientCase):

    def test_the_demo_reads_back_what_the_debugger_wrote_into_its_list(self):
        d = self.debugger
        session = vxdbg.Session(d, out=io.StringIO())
        # The first status line is out: the list holds the first room.
        self.runner.wait_for("| visited room_start")
        d.pause()
        paused, snap = d.snapshot(0)
        self.assertTrue(paused)
        lists = d.ds_contents([(LIST, i, -1) for i in range(snap["ds_sizes"][0])])
        found = [a for a in lists if a[3] and a[3]["entries"][:1] == [(1, "room_start")]]
        self.assertEqual(len(found), 1, lists)
        index, size = found[0][1], found[0][3]["size"]

        # The command line shows it, replaces its first entry and refuses
        # the position one past its end.
        for command in ("ds list %d" % index, 'ds set list %d 0 "seen by the debugger"' % index,
                        "ds set list %d %d 1" % (index, size), "ds list %d" % index):
            session.run(command.split())
        shown = session.out.getvalue().splitlines()
        self.assertEqual(shown[:2], ["list %d: %d entries" % (index, size), '  [0] "room_start"'])
        self.assertIn("replaced", shown)
        self.assertIn("not replaced", shown)
        self.assertIn('  [0] "seen by the debugger"', shown)

        # The game goes on; its next status line reads the list.
        d.resume()
        self.runner.wait_for("| visited seen by the debugger")
        d.quit()


if __name__ == "__main__":
    unittest.main()
