"""Building blocks of our replay generators (make_soak_replay.py, make_tour_replay.py,
make_thousand_cubes_replay.py).

A Replay collects the lines of a record file (see the README's Record format) with the frame each is posted
on, and writes them sorted by frame. Keys go in as Windows virtual-key codes, each press as the raw
keyboard record followed by the key message, as the game records them.
"""

KEY_W, KEY_A, KEY_S, KEY_D = 0x57, 0x41, 0x53, 0x44
KEY_SHIFT, KEY_SPACE, KEY_ENTER, KEY_UP = 0xA0, 0x20, 0x0D, 0x26
KEY_F, KEY_P, KEY_R = 0x46, 0x50, 0x52
KEY_F6, KEY_F7, KEY_F8, KEY_CONSOLE = 0x75, 0x76, 0x77, 0xC0
KEY_MINUS, KEY_PERIOD = 0xBD, 0xBE

# Keys of the characters that are not their own key code (0x2E, the code of '.', is Delete).
CHARACTER_KEYS = {"-": KEY_MINUS, ".": KEY_PERIOD}

# Raw mouse button flags.
MOUSE_WHEEL = 0x0400


class Replay:
    def __init__(self):
        self.lines = []  # (frame, text after the frame number)

    def down(self, frame, key, char=None):
        self.lines.append((frame, f"WM_INPUT keyboard 0x{key:02X} WM_KEYDOWN"))
        self.lines.append((frame, f"WM_KEYDOWN 0x{key:02X}"))
        if char is not None:
            self.lines.append((frame, f"WM_CHAR 0x{ord(char):02X}"))

    def up(self, frame, key):
        self.lines.append((frame, f"WM_INPUT keyboard 0x{key:02X} WM_KEYUP"))
        self.lines.append((frame, f"WM_KEYUP 0x{key:02X}"))

    def press(self, frame, key, char=None, length=1):
        self.down(frame, key, char)
        self.up(frame + length, key)

    def mouse(self, frame, flags=0, data=0, x=0, y=0):
        self.lines.append((frame, f"WM_INPUT mouse flags=0x{flags:04X} data={data} x={x} y={y}"))

    def type_line(self, frame, text):
        """Types text within one frame and presses Enter on the next."""
        for c in text:
            key = ord(c.upper()) if c.isalpha() else CHARACTER_KEYS.get(c, ord(c))
            self.press(frame, key, c, length=0)
        self.press(frame + 1, KEY_ENTER, length=0)

    def console(self, frame):
        """Opens or closes the developer console (debug mode only)."""
        self.press(frame, KEY_CONSOLE, "`")

    def last_frame(self):
        return max(frame for frame, _ in self.lines)

    def write(self, path, headings):
        """Writes the heading comments, then the lines sorted by frame (file order kept within a frame)."""
        with open(path, "w", encoding="utf-8", newline="\n") as out:
            for heading in headings:
                out.write(f"# {heading}\n")
            for frame, text in sorted(self.lines, key=lambda line: line[0]):
                out.write(f"{frame} {text}\n")


def board_spinning_platform(replay, s):
    """From the player's start (right after R, say): W and A with a jump carry the player onto the
    spinning platform by frame s + 18, at 20 ms a frame. The player then rides it until it moves."""
    replay.down(s + 5, KEY_W)
    replay.down(s + 5, KEY_A)
    replay.press(s + 8, KEY_SPACE, length=2)
    replay.up(s + 18, KEY_W)
    replay.up(s + 18, KEY_A)
