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

from replay_script import (KEY_A, KEY_D, KEY_ENTER, KEY_F, KEY_F6, KEY_F7, KEY_F8, KEY_P, KEY_R, KEY_SHIFT,
                           KEY_SPACE, KEY_UP, KEY_W, MOUSE_WHEEL, Replay, board_spinning_platform)

LOOP_START = 40
LAP = 800

rec = Replay()
down, up, press, mouse, type_line = rec.down, rec.up, rec.press, rec.mouse, rec.type_line


def prelude():
    rec.console(2)
    frame = 4
    for i in range(12):
        x = -6 - 2 * (i % 4)
        z = -4 + 4 * (i // 4)
        type_line(frame, f"spawn cube 12 {x} {3 + i % 3} {z}")
        frame += 2
    rec.console(frame + 1)
    assert frame + 2 < LOOP_START


def lap(s):
    press(s, KEY_R)
    # Onto the spinning platform: forward and left from the start, with a jump.
    board_spinning_platform(rec, s)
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
    mouse(s + 535, flags=MOUSE_WHEEL, data=-240)
    press(s + 560, KEY_F)
    # Debug view, input page, overlay off and on.
    press(s + 580, KEY_F8)
    press(s + 640, KEY_F8)
    press(s + 660, KEY_F7)
    press(s + 700, KEY_F7)
    press(s + 720, KEY_F6)
    press(s + 730, KEY_F6)
    # Console lines.
    rec.console(s + 750)
    type_line(s + 755, "spawn test 2")
    type_line(s + 760, "help")
    type_line(s + 765, "give ball")
    type_line(s + 770, "spawn ball")
    press(s + 775, KEY_UP, length=0)
    press(s + 776, KEY_UP, length=0)
    press(s + 777, KEY_ENTER, length=0)
    rec.console(s + 780)
    # The lap's last frame: a mouse report without motion.
    mouse(s + LAP - 1)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_soak_replay.py OUTPUT")
    prelude()
    lap(LOOP_START)
    assert rec.last_frame() == LOOP_START + LAP - 1
    rec.write(sys.argv[1], [
        "Brenlow soak replay, written by tools/make_soak_replay.py: Debug=1, --fixed-dt 0.02",
        f"loop from frame {LOOP_START} (--replay-loop {LOOP_START}); a lap is {LAP} frames",
    ])


if __name__ == "__main__":
    main()
