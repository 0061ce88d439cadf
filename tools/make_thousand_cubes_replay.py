"""Writes the replay of Brenlow's thousand-cube benchmark run: bench/thousand_cubes.rec.

    python3 tools/make_thousand_cubes_replay.py bench/thousand_cubes.rec

The console only opens in debug mode, so the replay is meant for a run with Debug=1. F6 hides the
statistics page on frame 2, the backquote key opens the console, "spawn cube 100" is typed and entered
ten times within frame 4 (a thousand cubes at the character's place), and the console is closed on
frame 6. Nothing else is pressed: the camera follows the character standing still, as in
brenlow_reference, which the benchmark runs with --boxes 1000 --spawn-frame 4 --console-from 2
--console-to 6 to step the same world. A change of these frames must be made there too
(scripts/bench).
"""

import sys

from replay_script import CHARACTER_KEYS, KEY_CONSOLE, KEY_ENTER, KEY_F6, Replay


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_thousand_cubes_replay.py OUTPUT")
    replay = Replay()
    replay.press(2, KEY_F6)
    replay.console(2)
    # Each line typed and entered within frame 4, so all ten spawn in the same frame.
    for _ in range(10):
        for c in "spawn cube 100":
            key = ord(c.upper()) if c.isalpha() else CHARACTER_KEYS.get(c, ord(c))
            replay.press(4, key, c, length=0)
        replay.press(4, KEY_ENTER, length=0)
    replay.console(6)
    replay.write(sys.argv[1], ["Brenlow thousand-cube run, written by tools/make_thousand_cubes_replay.py: Debug=1"])


if __name__ == "__main__":
    main()
