// The text format of record and replay files (described in replay_format.cpp and the README): an
// entry per line, read within fixed limits and written so that it reads back as itself.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "platform/gamepad.h"
#include "platform/raw_input.h"
#include "platform/win32.h"

// A frame number as the command line and the record give it: decimal, from 1 up to the largest
// signed 64-bit value.
bool ParseFrameCount(const std::string& text, int64_t* out);

// One pad read as the input layer took it: a slot that answered, with its reading, or one that did not.
struct PadReading {
    uint32_t slot = 0;  // 0 to 3
    bool connected = false;
    XInputGamepad gamepad;  // all 0 when not connected
};

// One line of a record or replay file: a queued message, a raw record whose WM_INPUT the platform
// queues, or a pad reading that the slots' reads are given instead of the controller's.
struct ReplayMessage {
    uint64_t frame = 0;  // the pass at whose start it is posted (1 = first); a reading's pass (0: start-up)
    bool raw = false;    // true: post record through PostRawInput; false: post message
    bool pad = false;    // true: reading is a pad reading, nothing is posted
    Message message;
    RawInput record;
    PadReading reading;
};

// Limits of a replay file.
struct ReplayLimits {
    uint64_t fileBytes;  // the whole file
    size_t lineBytes;    // one line before its '\n'
    size_t messages;     // bounds the memory a file of very short lines takes (about 100 MB)
};
constexpr ReplayLimits kReplayLimits{16 * 1024 * 1024, 1024, 1000000};

// Reads a replay from stream within the limits; on failure *error names the file (as name) and,
// for a bad line, the line.
bool ReadReplay(std::istream& stream, const std::string& name, std::vector<ReplayMessage>* out,
                std::string* error, const ReplayLimits& limits = kReplayLimits);
// ReadReplay over text.
bool ParseReplayText(const std::string& text, const std::string& name, std::vector<ReplayMessage>* out,
                     std::string* error);

// The record line of one removed message; record is its raw record (WM_INPUT), null when unknown.
std::string FormatRecordLine(uint64_t frame, const Message& message, const RawInput* record);
// The record line of one pad reading.
std::string FormatPadLine(uint64_t frame, const PadReading& reading);
