// Playback of a replay file: the whole file is read before the run starts, its messages are
// posted pass by pass before the drain, and the pad slots' reads are answered from its readings,
// optionally looping from a chosen frame after the last one.
#include "app/replay.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/application.h"
#include "core/run_state.h"
#include "input/gamepad.h"
#include "platform/system.h"
#include "platform/win32.h"

namespace {

// One slot's recorded readings in a replay, and how far the slot's reads have got through them.
struct PadReplay {
    std::vector<PadReading> readings;  // in frame order
    std::vector<uint64_t> frames;      // the frame of each reading
    size_t next = 0;                   // first reading not yet given
    PadReading current;                // the reading reads get now
    uint32_t packetNumber = 0;         // counts the readings given, as a controller counts changes
    uint64_t lastFrame = 0;            // the replay frame of the latest read (see ReplayFrameOf)
};

// A looping replay (--replay-loop): after its last frame the replay goes on from loopFrom.
struct ReplayLoop {
    uint64_t from = 0;         // 0: no loop
    uint64_t lastFrame = 0;    // the largest frame of the file's messages and readings
    uint64_t postedFrame = 0;  // the replay frame of the latest PostReplayMessages
};

// The loaded replay and how far the run has played it.
struct ReplayState {
    std::vector<ReplayMessage> messages;  // sorted by frame, file order within a frame
    size_t next = 0;                      // first message not yet posted
    bool loaded = false;                  // a replay file was read: pads are read from it
    PadReplay pads[kGamepadSlots];        // each slot's readings and its reads' progress
    ReplayLoop loop;                      // the loop of --replay-loop
};
ReplayState g_replay;

// The frame of the file that pass frame plays: itself until the file's last frame, then, when the
// replay loops, the frames from the loop's first one to the last over and over.
uint64_t ReplayFrameOf(uint64_t frame) {
    const ReplayLoop& loop = g_replay.loop;
    if (loop.from == 0 || frame <= loop.lastFrame) return frame;
    return loop.from + (frame - loop.from) % (loop.lastFrame - loop.from + 1);
}

}  // namespace

// Reads and parses the whole replay file before anything starts. Any file that can be read serves
// (a pipe, a device), within the size limits; a directory is refused.
bool LoadReplayFile(const std::string& path, std::string* error) {
    ClearReplay();
    std::error_code ignored;
    if (std::filesystem::is_directory(PathFromUtf8(path), ignored)) {
        *error = "replay file " + path + ": is a directory";
        return false;
    }
    std::ifstream file(PathFromUtf8(path), std::ios::binary);
    if (!file) {
        *error = "replay file " + path + ": cannot be read";
        return false;
    }
    std::vector<ReplayMessage> lines;
    try {
        if (!ReadReplay(file, path, &lines, error)) return false;
    } catch (const std::ios_base::failure&) {
        // The file stream reports a failed read by throwing.
        *error = "replay file " + path + ": cannot be read";
        return false;
    }
    // Messages are posted frame by frame; pad readings wait, slot by slot, for the reads.
    for (const ReplayMessage& line : lines) {
        if (!line.pad) {
            g_replay.messages.push_back(line);
            continue;
        }
        PadReplay& replay = g_replay.pads[line.reading.slot];
        replay.readings.push_back(line.reading);
        replay.frames.push_back(line.frame);
    }
    g_replay.loaded = true;
    // The run's input is the file's: what the devices send meanwhile would make it another run.
    SetDeviceInputIgnored(true);
    return true;
}

void ClearReplay() {
    g_replay.messages.clear();
    g_replay.next = 0;
    g_replay.loop = ReplayLoop{};
    for (PadReplay& replay : g_replay.pads) replay = PadReplay{};
    g_replay.loaded = false;
    SetDeviceInputIgnored(false);
}

bool SetReplayLoop(uint64_t from, std::string* error) {
    uint64_t last = 0;
    for (const ReplayMessage& message : g_replay.messages) last = std::max(last, message.frame);
    for (const PadReplay& replay : g_replay.pads) {
        if (!replay.frames.empty()) last = std::max(last, replay.frames.back());
    }
    if (!g_replay.loaded || from > last) {
        *error = "--replay-loop " + std::to_string(from) + " is past the last frame (" +
                 std::to_string(last) + ") of the replay";
        return false;
    }
    g_replay.loop = ReplayLoop{from, last, 0};
    return true;
}

// NOTE: the slots read on a clock, so a replay's reads need not fall in the frames the recorded
// ones did (another frame time, a replay without --fixed-dt). A reading whose frame has passed
// unread is not lost: the next read gets the latest such one. With the same frame times the
// reads fall exactly as recorded and each gets the reading recorded for it.
uint32_t ReplayPadReading(uint64_t passFrame, uint32_t index, XInputState* state) {
    if (index >= kGamepadSlots || state == nullptr) return kErrorBadArguments;
    PadReplay& replay = g_replay.pads[index];
    const uint64_t frame = ReplayFrameOf(passFrame);
    if (g_replay.loop.from != 0 && frame < replay.lastFrame) {
        // The loop went round: the slot reads again as it did when the file reached its first frame.
        const auto first = std::lower_bound(replay.frames.begin(), replay.frames.end(), g_replay.loop.from);
        replay.next = static_cast<size_t>(first - replay.frames.begin());
        replay.current = replay.next > 0 ? replay.readings[replay.next - 1] : PadReading{index, false, {}};
        ++replay.packetNumber;
    }
    replay.lastFrame = frame;
    const size_t before = replay.next;
    while (replay.next < replay.frames.size() && replay.frames[replay.next] < frame)
        replay.current = replay.readings[replay.next++];
    if (replay.next < replay.frames.size() && replay.frames[replay.next] == frame)
        replay.current = replay.readings[replay.next++];
    if (replay.next != before) ++replay.packetNumber;
    if (!replay.current.connected) return kErrorDeviceNotConnected;
    state->packetNumber = replay.packetNumber;
    state->gamepad = replay.current.gamepad;
    return 0;
}

// Posts the replay's messages of this frame, in file order, for the drain of the pass.
void PostReplayMessages(uint64_t passFrame) {
    const uint64_t frame = ReplayFrameOf(passFrame);
    if (g_replay.loop.from != 0 && frame < g_replay.loop.postedFrame) {
        // The loop went round: on from the first message of its first frame.
        const auto first = std::lower_bound(
            g_replay.messages.begin(), g_replay.messages.end(), g_replay.loop.from,
            [](const ReplayMessage& message, uint64_t from) { return message.frame < from; });
        g_replay.next = static_cast<size_t>(first - g_replay.messages.begin());
    }
    g_replay.loop.postedFrame = frame;
    while (g_replay.next < g_replay.messages.size() && g_replay.messages[g_replay.next].frame < frame)
        ++g_replay.next;
    for (; g_replay.next < g_replay.messages.size() && g_replay.messages[g_replay.next].frame == frame;
         ++g_replay.next) {
        const ReplayMessage& entry = g_replay.messages[g_replay.next];
        if (entry.raw) {
            PostRawInput(entry.record);
            continue;
        }
        Message message = entry.message;
        message.window = message.message == WM_QUIT ? nullptr : g_mainWindow;
        message.time = static_cast<uint32_t>(GetTickCount64());
        PostMessageToQueue(message);
    }
}

// Every pad read of a recorded or replayed run passes here, in the pass it is taken in.
uint32_t ReadPadForRun(uint32_t index, XInputState* state) {
    const uint32_t result =
        g_replay.loaded ? ReplayPadReading(g_frameNumber, index, state) : XInputGetState(index, state);
    if (index < kGamepadSlots && state != nullptr) {
        PadReading reading;
        reading.slot = index;
        reading.connected = result == 0;
        if (reading.connected) reading.gamepad = state->gamepad;
        RecordPadReading(g_frameNumber, reading);
    }
    return result;
}
