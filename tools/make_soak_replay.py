"""Writes the replay that scripts/soak plays: replays/soak.rec.

    python3 tools/make_soak_replay.py replays/soak.rec

The replay is meant for a debug run (Debug=1) at --fixed-dt 0.02 with --replay-loop LOOP_START (printed
as the file's second comment line). Frames up to LOOP_START - 1 are a prelude that runs once: the console
spawns 144 boxes above the ground to the left of the play area. From LOOP_START on, one lap of 800
frames (16 s) is played over and over:

- R puts every body back (the boxes fall again, the player stands at its start);
- W and A with a jump carry the player onto the spinning platform, where it rides for 3 s;
- W walks off, left Shift with W sprints, Space jumps twice, the mouse turns the view and back;
- P pauses, D steers while paused, P resumes;
- F frees the camera, W flies it, the wheel moves it back, F attaches it again;
- F8 shows the debug view for a second, F7 shows the input page and back, F6 hides and shows the
  statistics page;
- the console opens, runs "spawn test 2", "help", "give ball", "spawn ball" and a line recalled with Up,
  and closes.

The lap spawns no box, so however long the run, the world keeps its 154 bodies.
"""

import sys

LOOP_START = 40
LAP = 800

KEY_W, KEY_A, KEY_D = 0x57, 0x41, 0x44
KEY_SHIFT, KEY_SPACE, KEY_ENTER, KEY_UP = 0xA0, 0x20, 0x0D, 0x26
KEY_F, KEY_P, KEY_R = 0x46, 0x50, 0x52
KEY_F6, KEY_F7, KEY_F8, KEY_CONSOLE = 0x75, 0x76, 0x77, 0xC0

lines = []


def down(frame, key, char=None):
    lines.append((frame, f"WM_INPUT keyboard 0x{key:02X} WM_KEYDOWN"))
    lines.append((frame, f"WM_KEYDOWN 0x{key:02X}"))
    if char is not None:
        lines.append((frame, f"WM_CHAR 0x{ord(char):02X}"))


def up(frame, key):
    lines.append((frame, f"WM_INPUT keyboard 0x{key:02X} WM_KEYUP"))
    lines.append((frame, f"WM_KEYUP 0x{key:02X}"))


def press(frame, key, char=None, length=1):
    down(frame, key, char)
    up(frame + length, key)


def mouse(frame, flags=0, data=0, x=0, y=0):
    lines.append((frame, f"WM_INPUT mouse flags=0x{flags:04X} data={data} x={x} y={y}"))


def type_line(frame, text):
    """Types text within one frame and presses Enter on the next."""
    for c in text:
        key = ord(c.upper()) if c.isalpha() else 0xBD if c == "-" else ord(c)
        press(frame, key, c, length=0)
    press(frame + 1, KEY_ENTER, length=0)


def prelude():
    press(2, KEY_CONSOLE, "`")
    frame = 4
    for i in range(12):
        x = -6 - 2 * (i % 4)
        z = -4 + 4 * (i // 4)
        type_line(frame, f"spawn cube 12 {x} {3 + i % 3} {z}")
        frame += 2
    press(frame + 1, KEY_CONSOLE, "`")
    assert frame + 2 < LOOP_START


def lap(s):
    press(s, KEY_R)
    # Onto the spinning platform: forward and left from the start, with a jump.
    down(s + 5, KEY_W)
    down(s + 5, KEY_A)
    press(s + 8, KEY_SPACE, length=2)
    up(s + 18, KEY_W)
    up(s + 18, KEY_A)
    # Ride it for 3 s, then walk, sprint and jump.
    down(s + 190, KEY_W)
    down(s + 240, KEY_SHIFT)
    up(s + 290, KEY_SHIFT)
    up(s + 290, KEY_W)
    press(s + 300, KEY_SPACE, length=3)
    press(s + 340, KEY_SPACE, length=3)
    # Turn right and back by as much, so that every lap starts looking the same way.
    for f in range(s + 350, s + 380):
        mouse(f, x=20, y=(1 if f % 2 else -1))
    for f in range(s + 380, s + 395):
        mouse(f, x=-40)
    # Pause and steer, then play on.
    press(s + 400, KEY_P)
    press(s + 410, KEY_D, length=30)
    press(s + 460, KEY_P)
    # The free camera.
    press(s + 480, KEY_F)
    press(s + 490, KEY_W, length=40)
    mouse(s + 535, flags=0x0400, data=-240)
    press(s + 560, KEY_F)
    # Debug view, input page, overlay off and on.
    press(s + 580, KEY_F8)
    press(s + 640, KEY_F8)
    press(s + 660, KEY_F7)
    press(s + 700, KEY_F7)
    press(s + 720, KEY_F6)
    press(s + 730, KEY_F6)
    # Console lines.
    press(s + 750, KEY_CONSOLE, "`")
    type_line(s + 755, "spawn test 2")
    type_line(s + 760, "help")
    type_line(s + 765, "give ball")
    type_line(s + 770, "spawn ball")
    press(s + 775, KEY_UP, length=0)
    press(s + 776, KEY_UP, length=0)
    press(s + 777, KEY_ENTER, length=0)
    press(s + 780, KEY_CONSOLE, "`")
    # The lap's last frame: a mouse report without motion.
    mouse(s + LAP - 1)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_soak_replay.py OUTPUT")
    prelude()
    lap(LOOP_START)
    assert max(f for f, _ in lines) == LOOP_START + LAP - 1
    with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as out:
        out.write("# Brenlow soak replay, written by tools/make_soak_replay.py: Debug=1, --fixed-dt 0.02\n")
        out.write(f"# loop from frame {LOOP_START} (--replay-loop {LOOP_START}); a lap is {LAP} frames\n")
        for frame, text in sorted(lines, key=lambda line: line[0]):
            out.write(f"{frame} {text}\n")


if __name__ == "__main__":
    main()
