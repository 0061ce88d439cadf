// Playback of a replay: a file without end or a directory is refused; a run whose pad reads are
// recorded and then replayed gives the slots the very readings of the recorded run in the same
// frames while the controllers themselves are never asked; and a loaded replay shuts out the devices.
#include "app/replay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/log_capture.h"
#include "core/run_state.h"
#include "core/scratch_dir.h"
#include "input/gamepad.h"
#include "input/input.h"
#include "platform/gamepad.h"
#include "platform/headless_platform.h"
#include "platform/system.h"

namespace {

// A device that never ends stops at the size limit and a directory is refused, each error naming
// the file: no file makes the program read without end or start on nothing.
TEST(ReplayFile, LoadingRefusesAFileWithoutEndOrADirectory) {
    std::string error;
    for (const char* path : {"/dev/zero", "/"}) {
        EXPECT_FALSE(LoadReplayFile(path, &error)) << path;
        EXPECT_NE(error.find(std::string("replay file ") + path), std::string::npos) << error;
    }
}

XInputState Reading(uint16_t buttons, uint8_t lt = 0, uint8_t rt = 0, int16_t lx = 0, int16_t ly = 0,
                    int16_t rx = 0, int16_t ry = 0) {
    XInputState state;
    state.gamepad = XInputGamepad{buttons, lt, rt, lx, ly, rx, ry};
    return state;
}

// The slots as the game sees them after a frame's updates, exactly (floats by their bits).
std::string SlotsSeen(uint64_t frame) {
    std::string text = "frame " + std::to_string(frame);
    for (const GamepadState& pad : g_gamepads) {
        const XInputGamepad& g = pad.reading.gamepad;
        char line[320];
        std::snprintf(line, sizeof(line),
                      "\n  slot %d connected %d reading %04X %d %d %d %d %d %d triggers %d %d"
                      " axes %a %a %a %a deltas %a %a %a %a entries ",
                      pad.index, pad.connected, g.buttons, g.leftTrigger, g.rightTrigger, g.thumbLX,
                      g.thumbLY, g.thumbRX, g.thumbRY, pad.leftTrigger, pad.rightTrigger,
                      double{pad.leftX.total}, double{pad.leftY.total}, double{pad.rightX.total},
                      double{pad.rightY.total}, double{pad.leftX.delta}, double{pad.leftY.delta},
                      double{pad.rightX.delta}, double{pad.rightY.delta});
        text += line;
        for (const InputButton* entry : pad.buttons) text += std::to_string(entry->state);
    }
    return text;
}

class PadReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedFrame = g_frameNumber;
        UseVirtualClock(true);
        UnplugAll();
        ResetInputForTests();
    }
    void TearDown() override {
        CloseRecordFile();
        ClearReplay();
        SetPadReadingSource(nullptr);
        UnplugAll();
        ResetInputForTests();
        UseVirtualClock(false);
        g_frameNumber = savedFrame;
    }

    static void UnplugAll() {
        for (uint32_t i = 0; i < kGamepadSlots; ++i) SetFakeGamepad(i, nullptr);
    }

    // Start-up's probe of the slots, then frames 1 to kFrames as the main loop reads the pads: a
    // controller event in the drain (in two frames a second one 11 ms later, so the frame reads
    // twice) and the frame's own update, which finds no read due. plug, when set, changes the
    // controllers before each read. Returns what the slots show after each frame.
    std::vector<std::string> Run(void (*plug)(uint64_t frame, int read)) {
        std::vector<std::string> seen;
        LogCapture quiet;
        g_frameNumber = 0;
        if (plug) plug(0, 0);
        EXPECT_EQ(RegisterInputDevices(), 0);
        seen.push_back(SlotsSeen(0));
        for (uint64_t frame = 1; frame <= kFrames; ++frame) {
            g_frameNumber = frame;
            AdvanceVirtualClock(16);
            if (plug) plug(frame, 0);
            PollGamepads();
            if (frame == 4 || frame == 10) {
                AdvanceVirtualClock(kPadPollInterval + 1);
                if (plug) plug(frame, 1);
                PollGamepads();
            }
            PollGamepads();
            seen.push_back(SlotsSeen(frame));
            AdvanceInputFrame();
        }
        return seen;
    }

    static constexpr uint64_t kFrames = 16;
    uint64_t savedFrame = 0;
    ScratchDir scratch;
};

// The controllers of the recorded run, before read 0 or 1 of a frame: slot 0 plugged from the
// start, moved about, pulled and put back (twice within frame 10); slot 2 plugged for a while;
// slots 1 and 3 empty throughout.
void RecordedControllers(uint64_t frame, int read) {
    XInputState state;
    switch (frame * 2 + static_cast<uint64_t>(read)) {
        case 0 * 2:
            state = Reading(0);
            SetFakeGamepad(0, &state);
            break;
        case 3 * 2:
            state = Reading(0x1000, 0, 0, 16384);
            SetFakeGamepad(0, &state);
            break;
        case 4 * 2:
            state = Reading(0x1000, 1, 0, 16384);
            SetFakeGamepad(0, &state);
            break;
        case 4 * 2 + 1:
            state = Reading(0x1080, 0, 0, 16384, 0, 0, -32768);
            SetFakeGamepad(0, &state);
            break;
        case 5 * 2:
            state = Reading(0xFFFF, 0, 255);
            SetFakeGamepad(2, &state);
            break;
        case 7 * 2:
            state = Reading(0);
            SetFakeGamepad(0, &state);
            break;
        case 8 * 2:
            SetFakeGamepad(2, nullptr);
            break;
        case 10 * 2:
            SetFakeGamepad(0, nullptr);
            break;
        case 10 * 2 + 1:
            state = Reading(0x2000, 0, 0, -32768, 32767);
            SetFakeGamepad(0, &state);
            break;
        case 12 * 2:
            SetFakeGamepad(0, nullptr);
            break;
        case 14 * 2:
            state = Reading(0x0001, 40, 0, 0, 0, 23170, 23170);
            SetFakeGamepad(0, &state);
            break;
        default:
            break;
    }
}

TEST_F(PadReplayTest, ReplayedRunGivesTheSlotsTheRecordedReadingsInTheirFrames) {
    const std::string path = (scratch.path / "pads.rec").string();
    std::string error;
    ASSERT_TRUE(OpenRecordFile(path, &error)) << error;
    SetPadReadingSource(ReadPadForRun);
    const std::vector<std::string> recorded = Run(RecordedControllers);
    CloseRecordFile();

    // A line per change of a slot's reading, not per read; the empty slots have none.
    const std::string record = scratch.ReadText("pads.rec");
    std::vector<std::string> padLines;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" PAD ") != std::string::npos) padLines.push_back(line);
    ASSERT_EQ(padLines.size(), 11u) << record;
    EXPECT_EQ(padLines[0], "0 PAD 0 connected buttons=0x0000 lt=0 rt=0 lx=0 ly=0 rx=0 ry=0");
    EXPECT_EQ(padLines[3], "4 PAD 0 connected buttons=0x1080 lt=0 rt=0 lx=16384 ly=0 rx=0 ry=-32768");
    EXPECT_EQ(padLines[5], "7 PAD 0 connected buttons=0x0000 lt=0 rt=0 lx=0 ly=0 rx=0 ry=0");
    EXPECT_EQ(padLines[6], "8 PAD 2 disconnected");
    EXPECT_EQ(record.find(" PAD 1 "), std::string::npos);
    EXPECT_EQ(record.find(" PAD 3 "), std::string::npos);

    // Replayed with other controllers plugged in, which must not be read.
    ResetInputForTests();
    const XInputState other = Reading(0x8000, 9, 9, 9, 9, 9, 9);
    for (uint32_t i = 0; i < kGamepadSlots; ++i) SetFakeGamepad(i, &other);
    ASSERT_TRUE(LoadReplayFile(path, &error)) << error;
    const std::vector<std::string> replayed = Run(nullptr);
    ASSERT_EQ(replayed.size(), recorded.size());
    for (size_t i = 0; i < recorded.size(); ++i) EXPECT_EQ(replayed[i], recorded[i]);
}

// Reads need not fall in the frames recorded ones did (other frame times): a read gets the
// reading of its own frame still to be given, else the latest of the frames before it.
TEST_F(PadReplayTest, ReadsGetTheLatestReadingOfTheirFrameOrBefore) {
    scratch.Write("pads.rec",
                  "0 PAD 2 connected\n"
                  "3 PAD 1 connected buttons=0x0001\n"
                  "3 PAD 1 connected buttons=0x0002\n"
                  "5 PAD 1 disconnected\n"
                  "7 PAD 1 connected buttons=0x0004\n"
                  "4 WM_KEYDOWN 0x1B\n");
    std::string error;
    ASSERT_TRUE(LoadReplayFile((scratch.path / "pads.rec").string(), &error)) << error;
    const struct {
        uint64_t frame;
        uint32_t slot;
        int buttons;  // -1: not connected
        bool fresh;   // a new packet number: the reading is another than the slot's last
    } reads[] = {
        {0, 1, -1, false},    {0, 2, 0, true},        {2, 1, -1, false},    {3, 1, 0x0001, true},
        {3, 1, 0x0002, true}, {3, 1, 0x0002, false},  {9, 1, 0x0004, true}, {9, 2, 0, false},
        {9, 3, -1, false},    {12, 1, 0x0004, false},
    };
    uint32_t packets[kGamepadSlots] = {};
    for (const auto& read : reads) {
        SCOPED_TRACE(testing::Message() << "frame " << read.frame << " slot " << read.slot);
        XInputState state;
        const uint32_t result = ReplayPadReading(read.frame, read.slot, &state);
        if (read.buttons < 0) {
            EXPECT_NE(result, 0u);
            continue;
        }
        ASSERT_EQ(result, 0u);
        EXPECT_EQ(state.gamepad.buttons, read.buttons);
        EXPECT_EQ(state.packetNumber != packets[read.slot], read.fresh);
        packets[read.slot] = state.packetNumber;
    }
    XInputState state;
    EXPECT_EQ(ReplayPadReading(1, kGamepadSlots, &state), kErrorBadArguments);
}

// A replay run takes all its input from the file: from loading until the replay is cleared, a
// key pressed on the real keyboard is not heard, while the replay's own messages are.
TEST_F(PadReplayTest, LoadedReplayShutsOutTheDevicesUntilCleared) {
    ASSERT_TRUE(StartHeadlessPlatform());
    scratch.Write("keys.rec", "1 WM_KEYDOWN 0x46\n");
    std::string error;
    ASSERT_TRUE(LoadReplayFile((scratch.path / "keys.rec").string(), &error)) << error;
    auto pressA = [] {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = SDL_SCANCODE_A;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    };
    pressA();
    PostReplayMessages(1);
    std::vector<Message> messages = DrainMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, 0x46u);

    ClearReplay();
    pressA();
    messages = DrainMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().wParam, 0x41u);
}

}  // namespace
