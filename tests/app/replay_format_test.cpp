// The text format of records and replays: every kind of line read, each kind of bad line refused
// naming the file and the line, the size limits, and record lines (messages and pad readings) that
// read back as what they were written from.
#include "app/replay_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/raw_input.h"
#include "platform/win32.h"

namespace {

TEST(ReplayFile, ParsesEveryLineKindInFrameOrder) {
    const std::string text =
        "# a comment\n"
        "\n"
        "13 WM_INPUT mouse flags=0x0401 data=-120 x=5 y=-3\r\n"
        "12 WM_INPUT keyboard 0x1B WM_KEYDOWN\n"
        "12 WM_KEYDOWN 0X1B lparam=0X00010001\n"
        "   14 WM_CHAR 0x61\n"
        "14 WM_INPUT hid\n"
        "15 WM_SYSKEYUP 115\n"
        "16 WM_DESTROY\n"
        "16 WM_QUIT 0\n"
        "17 0X0200 wparam=0x1 lparam=-0x20\n";
    std::vector<ReplayMessage> messages;
    std::string error;
    ASSERT_TRUE(ParseReplayText(text, "in.txt", &messages, &error)) << error;
    ASSERT_EQ(messages.size(), 9u);

    EXPECT_EQ(messages[0].frame, 12u);
    EXPECT_TRUE(messages[0].raw);
    EXPECT_EQ(messages[0].record.header.type, RIM_TYPEKEYBOARD);
    EXPECT_EQ(messages[0].record.data.keyboard.virtualKey, 0x1B);
    EXPECT_EQ(messages[0].record.data.keyboard.message, WM_KEYDOWN);
    EXPECT_FALSE(messages[1].raw);
    EXPECT_EQ(messages[1].message.message, WM_KEYDOWN);
    EXPECT_EQ(messages[1].message.wParam, 0x1Bu);
    EXPECT_EQ(messages[1].message.lParam, 0x00010001);

    EXPECT_EQ(messages[2].frame, 13u);
    EXPECT_EQ(messages[2].record.header.type, RIM_TYPEMOUSE);
    EXPECT_EQ(messages[2].record.data.mouse.buttonFlags, 0x0401);
    EXPECT_EQ(static_cast<int16_t>(messages[2].record.data.mouse.buttonData), -120);
    EXPECT_EQ(messages[2].record.data.mouse.lastX, 5);
    EXPECT_EQ(messages[2].record.data.mouse.lastY, -3);

    EXPECT_EQ(messages[3].message.message, WM_CHAR);
    EXPECT_EQ(messages[3].message.wParam, 0x61u);
    EXPECT_EQ(messages[4].record.header.type, RIM_TYPEHID);
    EXPECT_EQ(messages[5].message.message, WM_SYSKEYUP);
    EXPECT_EQ(messages[5].message.wParam, 115u);
    EXPECT_EQ(messages[6].message.message, WM_DESTROY);
    EXPECT_EQ(messages[7].message.message, WM_QUIT);
    EXPECT_EQ(messages[8].message.message, 0x0200u);
    EXPECT_EQ(messages[8].message.wParam, 1u);
    EXPECT_EQ(messages[8].message.lParam, -0x20);
}

TEST(ReplayFile, RefusesMalformedLinesNamingFileAndLine) {
    const std::vector<std::string> bad = {
        "WM_KEYDOWN 0x1B",          // no frame
        "0 WM_KEYDOWN 0x1B",        // frames start at 1
        "3",                        // no message
        "3 WM_KEYPRESS 0x1B",       // unknown message
        "3 WM_KEYDOWN",             // no key
        "3 WM_KEYDOWN 0x1G",        // bad number
        "3 WM_KEYDOWN 0x1B extra",  // trailing field
        "3 WM_CHAR 0x110000",       // beyond Unicode
        "3 WM_INPUT",               // no device
        "3 WM_INPUT pen",           // unknown device
        "3 0xFF",                   // WM_INPUT by number: a raw record handle from the file
        "3 0x00ff lparam=1",
        "3 WM_INPUT keyboard 0x1B",             // no key message
        "3 WM_INPUT keyboard 0x1B WM_CHAR",     // not a key message
        "3 WM_INPUT mouse flags=1 data=0 x=5",  // missing y
        "3 WM_INPUT mouse flags=1 data=99999 x=0 y=0",
        "3 WM_DESTROY now",
        // Numbers beyond their field, including those that would wrap round to a valid one.
        "3 WM_KEYDOWN 0x40000000000000001B",  // wrapped to Escape
        "3 WM_KEYDOWN 0x1FFFF",
        "18446744073709551617 WM_DESTROY",
        "3 0x0200 wparam=0x10000000000000000",
        "3 0x0200 lparam=-0x8000000000000001",
        "3 0x100000000",
        "3 WM_QUIT 2147483648",
        "3 WM_INPUT mouse flags=1 data=0 x=2147483648 y=0",
        "3 WM_INPUT keyboard 0x1B 0x100000000",
        // Pad readings: the slot, its state word and each field, refused just the same.
        "3 PAD",              // no slot
        "3 PAD 0",            // no state
        "3 PAD 0 plugged",    // unknown state
        "3 PAD 4 connected",  // no such slot
        "3 PAD -1 disconnected",
        "3 PAD x connected",
        "3 PAD 18446744073709551619 connected",     // wrapped to slot 3
        "-1 PAD 0 disconnected",                    // frames start at 0 for pads
        "18446744073709551616 PAD 0 disconnected",  // wrapped to the start-up read
        "3 PAD 0 disconnected lx=5",                // nothing read from an absent pad
        "3 PAD 0 connected buttons=0x10000",
        "3 PAD 0 connected buttons=0x1G",
        "3 PAD 0 connected lt=256",
        "3 PAD 0 connected rt=-1",
        "3 PAD 0 connected lx=32768",
        "3 PAD 0 connected ly=-32769",
        "3 PAD 0 connected rx=0x10000000000000000",  // would wrap to 0
        "3 PAD 0 connected ry=1.5",
        "3 PAD 0 connected ly=1 lx=2",  // out of order
        "3 PAD 0 connected lx=",
    };
    for (const std::string& line : bad) {
        std::vector<ReplayMessage> messages;
        std::string error;
        EXPECT_FALSE(
            ParseReplayText("# heading\n4 WM_KEYUP 0x1B\n" + line + "\n", "input.rec", &messages, &error))
            << line;
        EXPECT_NE(error.find("input.rec"), std::string::npos) << error;
        EXPECT_NE(error.find("line 3"), std::string::npos) << error;
        EXPECT_TRUE(messages.empty());
    }
}

// A replay is read line by line within fixed limits, so no file (a device, a huge file) can make
// the program read without end. Small limits show where each one falls; the real ones are met by
// the files of ReplayFile.LoadingRefusesAFileWithoutEndOrADirectory (replay_test.cpp).
TEST(ReplayFile, RefusesWhatExceedsTheLimitsOrIsNoFile) {
    const ReplayLimits limits{60, 14, 3};
    const std::string destroy = "1 WM_DESTROY\n";
    const struct {
        std::string text;
        std::string error;  // empty: accepted
    } cases[] = {
        {"1  WM_DESTROY\r\n", ""},  // 14 bytes before the line end
        {"1   WM_DESTROY\r\n", "in.rec, line 1: longer than 14 bytes"},
        {destroy + destroy + destroy, ""},
        {destroy + destroy + destroy + destroy, "in.rec, line 4: more than 3 messages"},
        {std::string(30 * 2, '\n'), ""},
        {std::string(30 * 2, '\n') + "#", "in.rec: larger than 60 bytes"},
    };
    for (const auto& c : cases) {
        std::istringstream stream(c.text);
        std::vector<ReplayMessage> messages;
        std::string error;
        EXPECT_EQ(ReadReplay(stream, "in.rec", &messages, &error, limits), c.error.empty()) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        const size_t lines = static_cast<size_t>(std::count(c.text.begin(), c.text.end(), 'W'));
        EXPECT_EQ(messages.size(), c.error.empty() ? lines : 0u);
    }
}

TEST(RecordLine, ReadsBackAsTheSameMessages) {
    Message key;
    key.message = WM_KEYUP;
    key.wParam = 0xA0;
    key.lParam = static_cast<int64_t>(0xC02A0001u);
    Message character;
    character.message = WM_CHAR;
    character.wParam = 0x20AC;
    Message quit;
    quit.message = WM_QUIT;
    Message other;
    other.message = 0x0005;
    other.wParam = 7;
    RawInput keyboard;
    keyboard.header.type = RIM_TYPEKEYBOARD;
    keyboard.data.keyboard = RawKeyboard{0xC0, WM_SYSKEYDOWN};
    RawInput mouse;
    mouse.header.type = RIM_TYPEMOUSE;
    mouse.data.mouse = RawMouse{RI_MOUSE_WHEEL, static_cast<uint16_t>(-240), -7, 12};
    Message input;
    input.message = WM_INPUT;

    const std::string text =
        FormatRecordLine(2, key, nullptr) + "\n" + FormatRecordLine(2, character, nullptr) + "\n" +
        FormatRecordLine(3, input, &keyboard) + "\n" + FormatRecordLine(3, input, &mouse) + "\n" +
        FormatRecordLine(4, other, nullptr) + "\n" + FormatRecordLine(5, quit, nullptr) + "\n" +
        FormatRecordLine(5, input, nullptr) + "\n";
    EXPECT_EQ(FormatRecordLine(3, input, &mouse), "3 WM_INPUT mouse flags=0x0400 data=-240 x=-7 y=12");

    std::vector<ReplayMessage> messages;
    std::string error;
    ASSERT_TRUE(ParseReplayText(text, "record", &messages, &error)) << error << "\n" << text;
    EXPECT_EQ(FormatRecordLine(5, quit, nullptr), "# 5 WM_QUIT 0");
    ASSERT_EQ(messages.size(), 5u) << text;  // the quit and a lost raw record stay comments
    EXPECT_EQ(messages[0].message.message, WM_KEYUP);
    EXPECT_EQ(messages[0].message.wParam, 0xA0u);
    EXPECT_EQ(messages[0].message.lParam, key.lParam);
    EXPECT_EQ(messages[1].message.wParam, 0x20ACu);
    EXPECT_EQ(messages[2].record.data.keyboard.virtualKey, 0xC0);
    EXPECT_EQ(messages[2].record.data.keyboard.message, WM_SYSKEYDOWN);
    EXPECT_EQ(messages[3].record.data.mouse.buttonFlags, RI_MOUSE_WHEEL);
    EXPECT_EQ(messages[3].record.data.mouse.buttonData, static_cast<uint16_t>(-240));
    EXPECT_EQ(messages[3].record.data.mouse.lastX, -7);
    EXPECT_EQ(messages[4].message.message, 0x0005u);
    EXPECT_EQ(messages[4].message.wParam, 7u);
}

// Whatever the main loop removes, its record line replays to the very same message: every kind,
// with each field at its extremes and beyond what the kind's own form holds.
TEST(RecordLine, EveryMessageRoundTrips) {
    struct Case {
        Message message;
        bool hasRecord = false;
        RawInput record;
    };
    std::vector<Case> cases;
    const uint32_t numbers[] = {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR,
                                WM_DESTROY, 0x0000,   0x0005,        0x0200,      0xFFFFFFFF};
    const uint64_t wParams[] = {0, 1, 0x1B, 0xFFFF, 0x10000, 0x10FFFF, 0x110000, 0xFFFFFFFF, UINT64_MAX};
    const int64_t lParams[] = {0, 1, -5, 0xC02A0001, 0x100000000, INT64_MIN, INT64_MAX};
    for (uint32_t number : numbers) {
        for (uint64_t wParam : wParams) {
            for (int64_t lParam : lParams) {
                Case c;
                c.message.message = number;
                c.message.wParam = wParam;
                c.message.lParam = lParam;
                cases.push_back(c);
            }
        }
    }
    Case raw;
    raw.message.message = WM_INPUT;
    raw.hasRecord = true;
    for (uint16_t key : {0x00, 0x1B, 0xFFFF}) {
        for (uint32_t keyMessage : {0u, WM_KEYDOWN, WM_SYSKEYUP, WM_CHAR, 0xFFFFFFFFu}) {
            raw.record = RawInput{};
            raw.record.header.type = RIM_TYPEKEYBOARD;
            raw.record.data.keyboard = RawKeyboard{key, keyMessage};
            cases.push_back(raw);
        }
    }
    for (uint16_t flags : {0x0000, 0x0400, 0xFFFF}) {
        for (uint16_t data : {0x0000, 0x7FFF, 0x8000, 0xFFFF}) {
            for (int32_t motion : {INT32_MIN, -1, INT32_MAX}) {
                raw.record = RawInput{};
                raw.record.header.type = RIM_TYPEMOUSE;
                raw.record.data.mouse = RawMouse{flags, data, motion, -motion - 1};
                cases.push_back(raw);
            }
        }
    }
    raw.record = RawInput{};
    raw.record.header.type = RIM_TYPEHID;
    cases.push_back(raw);

    for (const Case& c : cases) {
        const std::string line = FormatRecordLine(7, c.message, c.hasRecord ? &c.record : nullptr);
        std::vector<ReplayMessage> messages;
        std::string error;
        ASSERT_TRUE(ParseReplayText(line + "\n", "record", &messages, &error)) << error;
        ASSERT_EQ(messages.size(), 1u) << line;
        const ReplayMessage& got = messages[0];
        EXPECT_EQ(got.frame, 7u) << line;
        EXPECT_EQ(got.raw, c.hasRecord) << line;
        if (c.hasRecord) {
            EXPECT_EQ(got.record.header.type, c.record.header.type) << line;
            if (c.record.header.type == RIM_TYPEKEYBOARD) {
                EXPECT_EQ(got.record.data.keyboard.virtualKey, c.record.data.keyboard.virtualKey) << line;
                EXPECT_EQ(got.record.data.keyboard.message, c.record.data.keyboard.message) << line;
            } else if (c.record.header.type == RIM_TYPEMOUSE) {
                EXPECT_EQ(got.record.data.mouse.buttonFlags, c.record.data.mouse.buttonFlags) << line;
                EXPECT_EQ(got.record.data.mouse.buttonData, c.record.data.mouse.buttonData) << line;
                EXPECT_EQ(got.record.data.mouse.lastX, c.record.data.mouse.lastX) << line;
                EXPECT_EQ(got.record.data.mouse.lastY, c.record.data.mouse.lastY) << line;
            }
        } else {
            EXPECT_EQ(got.message.message, c.message.message) << line;
            EXPECT_EQ(got.message.wParam, c.message.wParam) << line;
            EXPECT_EQ(got.message.lParam, c.message.lParam) << line;
        }
        // Read back and written again, the line is unchanged.
        EXPECT_EQ(FormatRecordLine(7, got.message, got.raw ? &got.record : nullptr), line);
    }

    // A quit, whatever its code, stays a comment: the replay reproduces what posted it.
    for (uint64_t code : {uint64_t{0}, uint64_t{3}, UINT64_MAX, uint64_t{1} << 40}) {
        Message quit;
        quit.message = WM_QUIT;
        quit.wParam = code;
        EXPECT_EQ(FormatRecordLine(9, quit, nullptr).rfind("# 9 ", 0), 0u) << code;
    }
}

TEST(PadRecordLine, ReadsBackAsTheSameReading) {
    const PadReading readings[] = {
        {0, true, {}},
        {3, true, {0xFFFF, 255, 255, -32768, 32767, -32768, 32767}},
        {1, true, {0x1000, 1, 0, 16384, -1, 0, -32768}},
        {2, false, {}},
    };
    for (const PadReading& reading : readings) {
        for (const uint64_t frame : {uint64_t{0}, uint64_t{7}, UINT64_MAX}) {
            const std::string line = FormatPadLine(frame, reading);
            std::vector<ReplayMessage> lines;
            std::string error;
            ASSERT_TRUE(ParseReplayText(line + "\n", "record", &lines, &error)) << error;
            ASSERT_EQ(lines.size(), 1u) << line;
            const ReplayMessage& got = lines[0];
            EXPECT_TRUE(got.pad) << line;
            EXPECT_EQ(got.frame, frame) << line;
            EXPECT_EQ(got.reading.slot, reading.slot) << line;
            EXPECT_EQ(got.reading.connected, reading.connected) << line;
            const XInputGamepad& g = got.reading.gamepad;
            const XInputGamepad& w = reading.gamepad;
            EXPECT_TRUE(g.buttons == w.buttons && g.leftTrigger == w.leftTrigger &&
                        g.rightTrigger == w.rightTrigger && g.thumbLX == w.thumbLX &&
                        g.thumbLY == w.thumbLY && g.thumbRX == w.thumbRX && g.thumbRY == w.thumbRY)
                << line;
            EXPECT_EQ(FormatPadLine(got.frame, got.reading), line);
        }
    }
    EXPECT_EQ(FormatPadLine(16, readings[2]),
              "16 PAD 1 connected buttons=0x1000 lt=1 rt=0 lx=16384 ly=-1 rx=0 ry=-32768");
    EXPECT_EQ(FormatPadLine(30, readings[3]), "30 PAD 2 disconnected");

    // Written by hand: fields left out are 0, numbers in any form the other lines take.
    std::vector<ReplayMessage> lines;
    std::string error;
    ASSERT_TRUE(ParseReplayText("10 PAD 0 connected ly=32767 ry=-0x8000\n", "hand", &lines, &error)) << error;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(FormatPadLine(lines[0].frame, lines[0].reading),
              "10 PAD 0 connected buttons=0x0000 lt=0 rt=0 lx=0 ly=32767 rx=0 ry=-32768");
}

}  // namespace
