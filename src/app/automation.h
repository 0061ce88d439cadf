// Command-line options for testing and demos, and the record and replay of a run's messages.
// With no option the program runs as a player would start it.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "platform/gamepad.h"
#include "platform/raw_input.h"
#include "platform/win32.h"

struct AutomationOptions {
    int64_t frames = -1;                 // quit after this many frames; -1 runs until quit
    double fixedDt = -1.0;               // seconds per frame instead of the clock; negative: the clock
    std::string recordPath;              // write the run's input messages here
    std::string replayPath;              // feed input messages from here
    std::vector<uint64_t> screenshotAt;  // frame numbers after which the back buffer is saved
    std::string screenshotDir = ".";
    std::string dumpEntitiesPath;  // write every entity's transform here when the run ends
    uint64_t replayLoop = 0;       // after the replay's last frame, go on from this frame; 0: no loop
    uint64_t reportFrom = 0;       // print the run report with this frame as the end of warm-up; 0: none
    bool any = false;              // some option was given
};

extern AutomationOptions g_automation;

enum class OptionsResult { kRun, kHelp, kError };

// Reads the command line into *options. On kError, *error says what was wrong.
OptionsResult ParseAutomationOptions(int argc, char** argv, AutomationOptions* options, std::string* error);
// The usage text printed for --help and for a bad option.
std::string AutomationUsage();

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
// The run report (--report): resident memory at the end of warm-up and at the end, the longest
// pass on the wall clock, and the first entity transform that is not a finite number. The two
// memory figures are read after the heap's free pages went back to the system, so they count what
// the program holds rather than what the allocator keeps for reuse.
// Called once per pass, after the frame is presented.
void NoteFrameForReport(uint64_t frame);
// Takes the memory figure of the end; called once when the main loop has ended.
void EndRunReport();
// The report's text so far (lines starting with "report: ").
std::string RunReportText();
// Forgets what the report has seen.
void ResetRunReport();
// Saves "<screenshot dir>/frame_<N>.png" when frame N is one the automation asked for.
void SaveRequestedScreenshot(uint64_t frameNumber);
// Writes one line per entity: index, body type, position, and the 16 floats of its transform
// matrix as hexadecimal bit patterns (so two runs can be compared bit for bit).
bool WriteEntityDump(const std::string& path);
