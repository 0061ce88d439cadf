// The record and replay of a run: the messages its main loop removes from the queue and the pad
// readings, one line each in a text file (the format is described in replay.cpp and the README).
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

// One pad read as the input floor took it: a slot that answered, with its reading, or one that did not.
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
// Loads the replay file of the run; false with *error as above (or naming a file that is too
// large, unreadable or a directory).
bool LoadReplayFile(const std::string& path, std::string* error);
// Posts the loaded replay's messages of frame, in file order, for the drain of that pass.
void PostReplayMessages(uint64_t frame);
// Forgets the loaded replay, messages and pad readings alike.
void ClearReplay();
// Makes the loaded replay loop: after its last frame (of any message or reading) it plays again
// from frame from, messages and pad readings alike, as often as the run lasts. False with *error
// when no replay is loaded or from lies past its last frame.
bool SetReplayLoop(uint64_t from, std::string* error);
// A read of pad slot index in pass frame, answered from the loaded replay as XInputGetState
// answers: the reading recorded in this pass if there is one still to give, else the last one
// recorded before it (a slot with none yet is not connected). The controllers are never asked.
uint32_t ReplayPadReading(uint64_t frame, uint32_t index, XInputState* state);

// The record line of one removed message; record is its raw record (WM_INPUT), null when unknown.
std::string FormatRecordLine(uint64_t frame, const Message& message, const RawInput* record);
// Opens the record file of the run; false with *error when it cannot be written.
bool OpenRecordFile(const std::string& path, std::string* error);
// Writes one removed message (reading a WM_INPUT's raw record) when a record file is open.
void RecordMessage(uint64_t frame, const Message& message);
// The record line of one pad reading.
std::string FormatPadLine(uint64_t frame, const PadReading& reading);
// Writes a pad reading taken in pass frame when a record file is open and the reading differs
// from the slot's previous one (a slot is not connected before its first reading).
void RecordPadReading(uint64_t frame, const PadReading& reading);
// The pad source of a recorded or replayed run (see SetPadReadingSource): reads from the replay
// when one is loaded, else from the controllers, and records what it read when recording.
uint32_t ReadPadForRun(uint32_t index, XInputState* state);
void CloseRecordFile();
