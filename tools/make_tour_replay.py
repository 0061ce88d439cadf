"""Writes the demo tour that scripts/run plays when there is no display: replays/tour.rec and its stops,
replays/tour.stops.

    python3 tools/make_tour_replay.py replays/tour.rec replays/tour.stops

The replay is meant for a debug run (Debug=1, so the console and the overlay are there) of 1280 x 720 at
--fixed-dt 0.02, played once. The stops file has one line per screenshot: the frame after which it is taken
and its caption, separated by one blank. In order:

- F6 hides the overlay; W walks past the platforms, the mouse turns the view round, left Shift with W
  sprints, and the mouse turns the view back;
- R puts the player back at its start; W and A with a jump carry it onto the spinning platform, where it rides;
- F frees the camera (the game pauses), S flies it back, the wheel moves it away, F attaches it again;
- the console opens, spawns six boxes one by one in front of the player ("spawn cube 1 X Y Z"), and closes;
- R puts every body back: the new boxes hang at their spawn points again and fall;
- P pauses ("GAME PAUSED") and P resumes;
- F6 shows the statistics page, F7 the input page (W and the mouse moving), F7 and F6 hide them again;
- F8 shows the physics debug view while the player walks and jumps.

The walk onto the platform is the soak lap's (replay_script.board_spinning_platform): it starts from the
view the game starts with, so every turn of the view is turned back before it.
"""

import sys

from replay_script import (KEY_D, KEY_F, KEY_F6, KEY_F7, KEY_F8, KEY_P, KEY_R, KEY_S, KEY_SHIFT, KEY_SPACE, KEY_W,
                           MOUSE_WHEEL, Replay, board_spinning_platform)

rec = Replay()
stops = []  # (frame, caption)


def stop(frame, caption):
    stops.append((frame, caption))


def tour():
    rec.press(2, KEY_F6)
    # Walking past the platforms, turning round with the mouse, and sprinting back.
    rec.down(10, KEY_W)
    stop(50, "Walking")
    for f in range(70, 100):
        rec.mouse(f, x=42)
    rec.down(100, KEY_SHIFT)
    stop(135, "Sprinting")
    rec.up(145, KEY_SHIFT)
    rec.up(145, KEY_W)
    # Turn back by as much: the walk onto the platform below starts from the view of the start.
    for f in range(150, 180):
        rec.mouse(f, x=-42)
    # Back to the start, then onto the spinning platform with a jump.
    rec.press(210, KEY_R)
    board_spinning_platform(rec, 210)
    stop(227, "Jumping onto the platform")
    stop(330, "Riding the spinning platform")
    # The free camera: it flies back, the wheel moves it away.
    rec.press(350, KEY_F)
    rec.press(355, KEY_S, length=25)
    rec.mouse(385, flags=MOUSE_WHEEL, data=-240)
    stop(400, "Free camera")
    rec.press(405, KEY_F)
    # Boxes from the console, dropped in front of the player once the camera is back behind it.
    rec.console(440)
    for i, (x, y, z) in enumerate([(-0.5, 1.5, 3.5), (0.7, 2, 4), (1.9, 1.5, 3.5), (0.1, 3, 3.7), (1.3, 3.5, 3.9),
                                   (2.5, 2.5, 4.5)]):
        rec.type_line(444 + 3 * i, f"spawn cube 1 {x} {y} {z}")
    stop(490, "Boxes from the console")
    rec.console(500)
    # R puts every body back where it started: the new boxes hang in the air again and fall.
    rec.press(520, KEY_R)
    stop(528, "Reset")
    rec.press(550, KEY_P)
    stop(570, "Paused")
    rec.press(575, KEY_P)
    # The overlay's two pages.
    rec.press(590, KEY_F6)
    stop(620, "Statistics page")
    rec.press(630, KEY_F7)
    rec.down(640, KEY_W)
    for f in range(640, 670):
        rec.mouse(f, x=6)
    stop(660, "Input page")
    rec.up(670, KEY_W)
    rec.press(680, KEY_F7)
    rec.press(685, KEY_F6)
    # The physics debug view while the player walks and jumps.
    rec.press(700, KEY_F8)
    rec.press(710, KEY_D, length=30)
    rec.press(720, KEY_SPACE, length=2)
    stop(732, "Physics debug view")
    rec.press(760, KEY_F8)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_tour_replay.py REPLAY STOPS")
    tour()
    last = max(rec.last_frame(), max(frame for frame, _ in stops))
    rec.write(sys.argv[1], [
        "Brenlow demo tour, written by tools/make_tour_replay.py: Debug=1, 1280 x 720, --fixed-dt 0.02",
        f"play with --frames {last}; the screenshots and their captions are in the .stops file beside it",
    ])
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
        for frame, caption in sorted(stops):
            out.write(f"{frame} {caption}\n")


if __name__ == "__main__":
    main()
