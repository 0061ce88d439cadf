"""Writes the replay of Brenlow's thousand-cube benchmark run: bench/thousand_cubes.rec.

    python3 tools/make_thousand_cubes_replay.py bench/thousand_cubes.rec

The console only opens in debug mode, so the replay is meant for a run with Debug=1. F6 hides the
statistics page on frame 2, the backquote key opens the console, "spawn cube 100" is typed and entered
ten times within frame 4 (a thousand cubes at the character's place, as brenlow_reference --boxes 1000
makes them on its first frame), and the console is closed on frame 6. Nothing else is pressed: the
camera follows the character standing still, as in brenlow_reference.
"""

import sys

KEY_ENTER, KEY_CONSOLE, KEY_F6 = 0x0D, 0xC0, 0x75
lines = []


def press(frame, key, char=None, length=1):
    lines.append((frame, f"WM_INPUT keyboard 0x{key:02X} WM_KEYDOWN"))
    lines.append((frame, f"WM_KEYDOWN 0x{key:02X}"))
    if char is not None:
        lines.append((frame, f"WM_CHAR 0x{ord(char):02X}"))
    lines.append((frame + length, f"WM_INPUT keyboard 0x{key:02X} WM_KEYUP"))
    lines.append((frame + length, f"WM_KEYUP 0x{key:02X}"))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_thousand_cubes_replay.py OUTPUT")
    press(2, KEY_F6)
    press(2, KEY_CONSOLE, "`")
    for _ in range(10):
        for c in "spawn cube 100":
            press(4, ord(c.upper()) if c.isalpha() else ord(c), c, length=0)
        press(4, KEY_ENTER, length=0)
    press(6, KEY_CONSOLE, "`")
    with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as out:
        out.write("# Brenlow thousand-cube run, written by tools/make_thousand_cubes_replay.py: Debug=1\n")
        for frame, text in sorted(lines, key=lambda line: line[0]):
            out.write(f"{frame} {text}\n")


if __name__ == "__main__":
    main()
