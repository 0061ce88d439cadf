// The record and replay of the messages a run's main loop removes from its queue, and of the
// pad readings.
//
// Record and replay file format (plain text, UTF-8, one message per line):
//
//   <frame> <message> [fields...]
//
// <frame> is the pass of the main loop in which the message was removed (1 = the first pass).
// A replay posts each line's message at the start of that pass, before the drain, in file order,
// so the pass removes it just as the recorded one did. Lines starting with '#' and blank lines are
// ignored. Fields are separated by blanks; numbers are decimal or hexadecimal (0x or 0X), with an
// optional sign, and must lie within their field's range (no number wraps round).
//
//   12 WM_KEYDOWN 0x1B [lparam=0x00010001]    key messages: the virtual-key code, then the
//   12 WM_KEYUP 0x1B [lparam=...]              Windows key-data word when it is not 0; also
//   12 WM_SYSKEYDOWN 0x73, 12 WM_SYSKEYUP ...  WM_SYSKEYDOWN and WM_SYSKEYUP
//   14 WM_CHAR 0x61 [lparam=0x00000001]        a typed character (its code point), key data
//   12 WM_INPUT keyboard 0x1B WM_KEYDOWN       raw keyboard record: virtual key, key message
//   13 WM_INPUT mouse flags=0x0001 data=0 x=5 y=-3
//                                              raw mouse record: button flags, button data
//                                              (wheel travel, signed), relative motion
//   15 WM_INPUT hid                            raw record of a game controller (pads are polled)
//   20 WM_DESTROY                              the window was closed
//   21 WM_QUIT 0                               the quit message with its exit code; a record
//                                              writes it as a comment ("# 21 WM_QUIT 0"), since
//                                              the replay reproduces what posted it (Escape,
//                                              closing the window, a console command); a run
//                                              ended by --frames N replays with --frames N
//   22 0x0200 wparam=0x0 lparam=-0x5           any message by number, with its parameters
//   16 PAD 0 connected buttons=0x1000 lt=0 rt=255 lx=0 ly=32767 rx=-120 ry=0
//   30 PAD 0 disconnected                      a pad read: the slot (0 to 3), whether the
//                                              controller answered, and its reading (buttons
//                                              word, triggers 0 to 255, sticks -32768 to 32767;
//                                              a field left out is 0); frame 0 is the read at
//                                              start-up. Recorded when a slot's reading differs
//                                              from its previous one; a replay hands the slots
//                                              these readings and never asks the controllers.
//
// The kinds are one table (kMessageKinds): a record writes each message as the first kind whose
// fields hold all of it (a key message with a 64-bit wParam goes by number), and every kind reads
// back what it writes. A WM_INPUT whose raw record could no longer be read, or is of a type with no
// line of its own, is written as a comment ("# 13 WM_INPUT (raw record no longer available)").
//
// A recorded run replays to the same messages in the same passes; with --fixed-dt as well the
// replay repeats the run exactly.
#include "app/replay.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>

#include "app/application.h"
#include "core/log.h"
#include "core/run_state.h"
#include "input/gamepad.h"
#include "platform/system.h"
#include "platform/win32.h"

namespace {

// ---- Numbers ----

// A field's value, wide enough for signed and unsigned 64-bit fields alike. Zero is never negative.
struct Number {
    bool negative = false;
    uint64_t magnitude = 0;
};

constexpr Number Unsigned(uint64_t value) {
    return {false, value};
}

constexpr Number Signed(int64_t value) {
    return value < 0 ? Number{true, uint64_t{0} - static_cast<uint64_t>(value)}
                     : Number{false, static_cast<uint64_t>(value)};
}

// The value as 64 bits in two's complement: what an int64 or uint64 field stores.
uint64_t ToBits(Number value) {
    return value.negative ? uint64_t{0} - value.magnitude : value.magnitude;
}

// a <= b.
bool IsAtMost(Number a, Number b) {
    if (a.negative != b.negative) return a.negative;
    return a.negative ? a.magnitude >= b.magnitude : a.magnitude <= b.magnitude;
}

enum class NumberText { kGood, kBad, kTooLarge };

// A whole token as a number: an optional sign, then decimal digits or, when hex is allowed, 0x or 0X
// and hex digits. Each digit is checked before it is taken in, so no number wraps round into range.
NumberText ParseNumber(const std::string& token, bool hex, Number* out) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    uint64_t base = 10;
    if (hex && token.size() - i > 2 && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == token.size()) return NumberText::kBad;
    uint64_t value = 0;
    bool tooLarge = false;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        uint64_t digit = 16;
        if (c >= '0' && c <= '9') digit = static_cast<uint64_t>(c - '0');
        if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<uint64_t>(c - 'a' + 10);
        if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<uint64_t>(c - 'A' + 10);
        if (digit >= base) return NumberText::kBad;
        if (value > (UINT64_MAX - digit) / base) {
            tooLarge = true;  // read on: a bad character still makes the token bad rather than large
        } else {
            value = value * base + digit;
        }
    }
    if (tooLarge) return NumberText::kTooLarge;
    *out = Number{negative && value != 0, value};
    return NumberText::kGood;
}

// ---- Message kinds: what a record line holds, and how it is read and written ----

// Where a field's value lives in a replay entry.
enum class Slot : uint8_t {
    kWParam,        // the message's wParam
    kExitCode,      // the message's wParam read as a signed exit code
    kLParam,        // the message's lParam
    kVirtualKey,    // raw keyboard record
    kKeyMessage,    // raw keyboard record
    kButtonFlags,   // raw mouse record
    kButtonData,    // raw mouse record: wheel travel, signed 16 bits
    kMouseX,        // raw mouse record
    kMouseY,        // raw mouse record
    kPadSlot,       // pad reading: the slot
    kPadButtons,    // pad reading: the button bits
    kLeftTrigger,   // pad reading: 0 to 255
    kRightTrigger,  // pad reading: 0 to 255
    kThumbLX,       // pad reading: the sticks, up positive
    kThumbLY,       // pad reading
    kThumbRX,       // pad reading
    kThumbRY,       // pad reading
};

// How a field's value is written: hex with at least 2, 4, 8 or 1 digits, signed decimal, or a key
// message's name (hex when it is no key message).
enum class Style : uint8_t { kHex2, kHex4, kHex8, kHex, kDecimal, kKeyMessage };

enum class Presence : uint8_t {
    kRequired,
    kOptional,        // may be left out (then 0); the record leaves it out when 0
    kOptionalWritten  // may be left out (then 0); the record always writes it
};

struct Field {
    const char* label;  // names the field in error texts
    const char* key;    // written as key=value; null: a bare value in its place
    Slot slot;
    Number min, max;  // what the replay accepts; a message beyond them is recorded by number
    Style style;
    Presence presence;
};

struct MessageKind {
    const char* name;    // the word after the frame; null: any message by number (0x0200 ...)
    const char* device;  // raw kinds: the device word after WM_INPUT; null otherwise
    uint32_t number;     // the message number (WM_INPUT for raw kinds)
    uint32_t rawType;    // raw kinds: the record's RIM_TYPE*
    std::span<const Field> fields;
};

constexpr Field kKeyFields[] = {
    {"key code", nullptr, Slot::kWParam, Unsigned(0), Unsigned(0xFFFF), Style::kHex2, Presence::kRequired},
    {"key data", "lparam", Slot::kLParam, Unsigned(0), Unsigned(0xFFFFFFFF), Style::kHex8,
     Presence::kOptional},
};
constexpr Field kCharFields[] = {
    {"character code", nullptr, Slot::kWParam, Unsigned(0), Unsigned(0x10FFFF), Style::kHex2,
     Presence::kRequired},
    {"key data", "lparam", Slot::kLParam, Unsigned(0), Unsigned(0xFFFFFFFF), Style::kHex8,
     Presence::kOptional},
};
constexpr Field kQuitFields[] = {
    {"exit code", nullptr, Slot::kExitCode, Signed(INT32_MIN), Signed(INT32_MAX), Style::kDecimal,
     Presence::kOptionalWritten},
};
constexpr Field kKeyboardFields[] = {
    {"key code", nullptr, Slot::kVirtualKey, Unsigned(0), Unsigned(0xFFFF), Style::kHex2,
     Presence::kRequired},
    {"key message", nullptr, Slot::kKeyMessage, Unsigned(0), Unsigned(0xFFFFFFFF), Style::kKeyMessage,
     Presence::kRequired},
};
constexpr Field kMouseFields[] = {
    {"flags", "flags", Slot::kButtonFlags, Unsigned(0), Unsigned(0xFFFF), Style::kHex4, Presence::kRequired},
    {"data", "data", Slot::kButtonData, Signed(INT16_MIN), Unsigned(UINT16_MAX), Style::kDecimal,
     Presence::kRequired},
    {"x", "x", Slot::kMouseX, Signed(INT32_MIN), Signed(INT32_MAX), Style::kDecimal, Presence::kRequired},
    {"y", "y", Slot::kMouseY, Signed(INT32_MIN), Signed(INT32_MAX), Style::kDecimal, Presence::kRequired},
};
constexpr Field kAnyFields[] = {
    {"wparam", "wparam", Slot::kWParam, Unsigned(0), Unsigned(UINT64_MAX), Style::kHex,
     Presence::kOptionalWritten},
    {"lparam", "lparam", Slot::kLParam, Signed(INT64_MIN), Signed(INT64_MAX), Style::kHex,
     Presence::kOptionalWritten},
};

// Every kind of record line. A message is recorded as the first kind whose fields hold all of it,
// and each kind reads back exactly what it writes, so every recorded message replays as itself.
constexpr MessageKind kMessageKinds[] = {
    {"WM_KEYDOWN", nullptr, WM_KEYDOWN, 0, kKeyFields},
    {"WM_KEYUP", nullptr, WM_KEYUP, 0, kKeyFields},
    {"WM_SYSKEYDOWN", nullptr, WM_SYSKEYDOWN, 0, kKeyFields},
    {"WM_SYSKEYUP", nullptr, WM_SYSKEYUP, 0, kKeyFields},
    {"WM_CHAR", nullptr, WM_CHAR, 0, kCharFields},
    {"WM_DESTROY", nullptr, WM_DESTROY, 0, {}},
    {"WM_QUIT", nullptr, WM_QUIT, 0, kQuitFields},
    {"WM_INPUT", "keyboard", WM_INPUT, RIM_TYPEKEYBOARD, kKeyboardFields},
    {"WM_INPUT", "mouse", WM_INPUT, RIM_TYPEMOUSE, kMouseFields},
    {"WM_INPUT", "hid", WM_INPUT, RIM_TYPEHID, {}},
    {nullptr, nullptr, 0, 0, kAnyFields},  // last: holds any message but WM_INPUT
};

// The word after the frame of a line by number, and the frame itself.
constexpr Field kMessageNumberField = {"message number",     nullptr,      Slot::kWParam,      Unsigned(0),
                                       Unsigned(0xFFFFFFFF), Style::kHex4, Presence::kRequired};
constexpr Field kFrameField = {"frame number",       nullptr,         Slot::kWParam,      Unsigned(1),
                               Unsigned(UINT64_MAX), Style::kDecimal, Presence::kRequired};

// Pad readings: "<frame> PAD <slot> connected <fields>" or "<frame> PAD <slot> disconnected". Their
// frame may be 0, the read at start-up before the first pass.
constexpr const char* kPadWord = "PAD";
constexpr const char* kPadConnected = "connected";
constexpr const char* kPadDisconnected = "disconnected";
constexpr Field kPadFrameField = {"frame number",       nullptr,         Slot::kWParam,      Unsigned(0),
                                  Unsigned(UINT64_MAX), Style::kDecimal, Presence::kRequired};
constexpr Field kPadSlotField = {"pad slot",  nullptr,         Slot::kPadSlot,     Unsigned(0),
                                 Unsigned(3), Style::kDecimal, Presence::kRequired};
constexpr Field kPadFields[] = {
    {"buttons", "buttons", Slot::kPadButtons, Unsigned(0), Unsigned(0xFFFF), Style::kHex4,
     Presence::kOptionalWritten},
    {"left trigger", "lt", Slot::kLeftTrigger, Unsigned(0), Unsigned(UINT8_MAX), Style::kDecimal,
     Presence::kOptionalWritten},
    {"right trigger", "rt", Slot::kRightTrigger, Unsigned(0), Unsigned(UINT8_MAX), Style::kDecimal,
     Presence::kOptionalWritten},
    {"left stick x", "lx", Slot::kThumbLX, Signed(INT16_MIN), Signed(INT16_MAX), Style::kDecimal,
     Presence::kOptionalWritten},
    {"left stick y", "ly", Slot::kThumbLY, Signed(INT16_MIN), Signed(INT16_MAX), Style::kDecimal,
     Presence::kOptionalWritten},
    {"right stick x", "rx", Slot::kThumbRX, Signed(INT16_MIN), Signed(INT16_MAX), Style::kDecimal,
     Presence::kOptionalWritten},
    {"right stick y", "ry", Slot::kThumbRY, Signed(INT16_MIN), Signed(INT16_MAX), Style::kDecimal,
     Presence::kOptionalWritten},
};

std::vector<ReplayMessage> g_replayMessages;  // sorted by frame, file order within a frame
size_t g_replayNext = 0;                      // first message not yet posted
bool g_replayLoaded = false;                  // a replay file was read: pads are read from it

// One slot's recorded readings in a replay, and how far the slot's reads have got through them.
struct PadReplay {
    std::vector<PadReading> readings;  // in frame order
    std::vector<uint64_t> frames;      // the frame of each reading
    size_t next = 0;                   // first reading not yet given
    PadReading current;                // the reading reads get now
    uint32_t packetNumber = 0;         // counts the readings given, as a controller counts changes
    uint64_t lastFrame = 0;            // the replay frame of the latest read (see ReplayFrameOf)
};
PadReplay g_padReplay[kGamepadSlots];

// A looping replay (--replay-loop): after its last frame the replay goes on from loopFrom.
struct ReplayLoop {
    uint64_t from = 0;         // 0: no loop
    uint64_t lastFrame = 0;    // the largest frame of the file's messages and readings
    uint64_t postedFrame = 0;  // the replay frame of the latest PostReplayMessages
};
ReplayLoop g_replayLoop;

// The frame of the file that pass frame plays: itself until the file's last frame, then, when the
// replay loops, the frames from the loop's first one to the last over and over.
uint64_t ReplayFrameOf(uint64_t frame) {
    const ReplayLoop& loop = g_replayLoop;
    if (loop.from == 0 || frame <= loop.lastFrame) return frame;
    return loop.from + (frame - loop.from) % (loop.lastFrame - loop.from + 1);
}

// The last reading of each slot that the record holds.
PadReading g_recordedPads[kGamepadSlots];
std::FILE* g_recordFile = nullptr;
std::string g_recordPath;  // the record file's name, for its error texts

bool IsKeyMessage(uint32_t number) {
    return number == WM_KEYDOWN || number == WM_KEYUP || number == WM_SYSKEYDOWN || number == WM_SYSKEYUP;
}

// The name of a message that has a kind of its own; null for others.
const char* NameOfMessage(uint32_t number) {
    for (const MessageKind& kind : kMessageKinds) {
        if (kind.name != nullptr && kind.number == number) return kind.name;
    }
    return nullptr;
}

bool NumberOfMessage(const std::string& name, uint32_t* number) {
    for (const MessageKind& kind : kMessageKinds) {
        if (kind.name != nullptr && name == kind.name) {
            *number = kind.number;
            return true;
        }
    }
    return false;
}

bool InRange(const Field& field, Number value) {
    return IsAtMost(field.min, value) && IsAtMost(value, field.max);
}

std::string FormatValue(Style style, Number value) {
    if (style == Style::kKeyMessage && !value.negative && value.magnitude <= UINT32_MAX &&
        IsKeyMessage(static_cast<uint32_t>(value.magnitude))) {
        return NameOfMessage(static_cast<uint32_t>(value.magnitude));
    }
    const std::string sign = value.negative ? "-" : "";
    if (style == Style::kDecimal) return sign + std::to_string(value.magnitude);
    const int digits = style == Style::kHex2 ? 2 : style == Style::kHex8 ? 8 : style == Style::kHex ? 1 : 4;
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%0*" PRIX64, digits, value.magnitude);
    return sign + buffer;
}

// Reads one field's text into *value within the field's range; false with *reason.
bool ParseFieldValue(const Field& field, const std::string& text, Number* value, std::string* reason) {
    uint32_t named = 0;
    if (field.style == Style::kKeyMessage && NumberOfMessage(text, &named)) {
        if (!IsKeyMessage(named)) {
            *reason = std::string("bad ") + field.label + " '" + text + "'";
            return false;
        }
        *value = Unsigned(named);
        return true;
    }
    const NumberText read = ParseNumber(text, true, value);
    if (read == NumberText::kBad) {
        *reason = std::string("bad ") + field.label + " '" + text + "'";
        return false;
    }
    if (read == NumberText::kTooLarge || !InRange(field, *value)) {
        *reason = std::string(field.label) + " '" + text + "' out of range (" +
                  FormatValue(field.style, field.min) + " to " + FormatValue(field.style, field.max) + ")";
        return false;
    }
    return true;
}

Number GetSlot(const ReplayMessage& entry, Slot slot) {
    const Message& message = entry.message;
    const RawInput& record = entry.record;
    switch (slot) {
        case Slot::kWParam:
            return Unsigned(message.wParam);
        case Slot::kExitCode:
            return Signed(static_cast<int64_t>(message.wParam));
        case Slot::kLParam:
            return Signed(message.lParam);
        case Slot::kVirtualKey:
            return Unsigned(record.data.keyboard.virtualKey);
        case Slot::kKeyMessage:
            return Unsigned(record.data.keyboard.message);
        case Slot::kButtonFlags:
            return Unsigned(record.data.mouse.buttonFlags);
        case Slot::kButtonData:
            return Signed(static_cast<int16_t>(record.data.mouse.buttonData));
        case Slot::kMouseX:
            return Signed(record.data.mouse.lastX);
        case Slot::kMouseY:
            return Signed(record.data.mouse.lastY);
        case Slot::kPadSlot:
            return Unsigned(entry.reading.slot);
        case Slot::kPadButtons:
            return Unsigned(entry.reading.gamepad.buttons);
        case Slot::kLeftTrigger:
            return Unsigned(entry.reading.gamepad.leftTrigger);
        case Slot::kRightTrigger:
            return Unsigned(entry.reading.gamepad.rightTrigger);
        case Slot::kThumbLX:
            return Signed(entry.reading.gamepad.thumbLX);
        case Slot::kThumbLY:
            return Signed(entry.reading.gamepad.thumbLY);
        case Slot::kThumbRX:
            return Signed(entry.reading.gamepad.thumbRX);
        case Slot::kThumbRY:
            return Signed(entry.reading.gamepad.thumbRY);
    }
    return {};
}

// Stores a value read within its field's range, which the slot's type always holds.
void SetSlot(ReplayMessage* entry, Slot slot, Number value) {
    Message& message = entry->message;
    RawInput& record = entry->record;
    const uint64_t bits = ToBits(value);
    switch (slot) {
        case Slot::kWParam:
        case Slot::kExitCode:
            message.wParam = bits;
            break;
        case Slot::kLParam:
            message.lParam = static_cast<int64_t>(bits);
            break;
        case Slot::kVirtualKey:
            record.data.keyboard.virtualKey = static_cast<uint16_t>(bits);
            break;
        case Slot::kKeyMessage:
            record.data.keyboard.message = static_cast<uint32_t>(bits);
            break;
        case Slot::kButtonFlags:
            record.data.mouse.buttonFlags = static_cast<uint16_t>(bits);
            break;
        case Slot::kButtonData:
            record.data.mouse.buttonData = static_cast<uint16_t>(bits);
            break;
        case Slot::kMouseX:
            record.data.mouse.lastX = static_cast<int32_t>(bits);
            break;
        case Slot::kMouseY:
            record.data.mouse.lastY = static_cast<int32_t>(bits);
            break;
        case Slot::kPadSlot:
            entry->reading.slot = static_cast<uint32_t>(bits);
            break;
        case Slot::kPadButtons:
            entry->reading.gamepad.buttons = static_cast<uint16_t>(bits);
            break;
        case Slot::kLeftTrigger:
            entry->reading.gamepad.leftTrigger = static_cast<uint8_t>(bits);
            break;
        case Slot::kRightTrigger:
            entry->reading.gamepad.rightTrigger = static_cast<uint8_t>(bits);
            break;
        case Slot::kThumbLX:
            entry->reading.gamepad.thumbLX = static_cast<int16_t>(bits);
            break;
        case Slot::kThumbLY:
            entry->reading.gamepad.thumbLY = static_cast<int16_t>(bits);
            break;
        case Slot::kThumbRX:
            entry->reading.gamepad.thumbRX = static_cast<int16_t>(bits);
            break;
        case Slot::kThumbRY:
            entry->reading.gamepad.thumbRY = static_cast<int16_t>(bits);
            break;
    }
}

// Whether kind's line can hold the whole entry: its message (and raw record), every field within
// range, and any parameter the kind does not write at 0.
bool Fits(const MessageKind& kind, const ReplayMessage& entry) {
    const bool raw = kind.device != nullptr;
    if (raw != entry.raw) return false;
    if (kind.name != nullptr && kind.number != entry.message.message) return false;
    if (raw && kind.rawType != entry.record.header.type) return false;
    bool wParamHeld = false, lParamHeld = false;
    for (const Field& field : kind.fields) {
        if (!InRange(field, GetSlot(entry, field.slot))) return false;
        wParamHeld = wParamHeld || field.slot == Slot::kWParam || field.slot == Slot::kExitCode;
        lParamHeld = lParamHeld || field.slot == Slot::kLParam;
    }
    // A raw record's message carries only the record's handle, which a replay makes anew.
    return raw || ((wParamHeld || entry.message.wParam == 0) && (lParamHeld || entry.message.lParam == 0));
}

// Appends the entry's fields as a line writes them, each after a blank.
void FormatFields(std::span<const Field> fields, const ReplayMessage& entry, std::string* text) {
    for (const Field& field : fields) {
        const Number value = GetSlot(entry, field.slot);
        if (field.presence == Presence::kOptional && value.magnitude == 0) continue;
        *text += " ";
        if (field.key != nullptr) *text += std::string(field.key) + "=";
        *text += FormatValue(field.style, value);
    }
}

// The message and its fields as kind writes them (the line after its frame number).
std::string FormatMessage(const MessageKind& kind, const ReplayMessage& entry) {
    std::string text =
        kind.name != nullptr ? kind.name : FormatValue(Style::kHex4, Unsigned(entry.message.message));
    if (kind.device != nullptr) text += std::string(" ") + kind.device;
    FormatFields(kind.fields, entry, &text);
    return text;
}

// Reads fields from words[next] on into *entry, in their order, up to the end of the line;
// false with *reason.
bool ParseFields(std::span<const Field> fields, const std::vector<std::string>& words, size_t next,
                 ReplayMessage* entry, std::string* reason) {
    for (const Field& field : fields) {
        std::string text;
        bool present = false;
        if (next < words.size()) {
            const std::string& word = words[next];
            const std::string prefix = field.key != nullptr ? std::string(field.key) + "=" : "";
            if (word.rfind(prefix, 0) == 0) {
                text = word.substr(prefix.size());
                present = true;
            }
        }
        Number value;
        if (present) {
            ++next;
            if (!ParseFieldValue(field, text, &value, reason)) return false;
        } else if (field.presence == Presence::kRequired) {
            *reason = field.key != nullptr ? std::string("missing ") + field.key + "=N"
                                           : std::string("missing ") + field.label;
            return false;
        }
        SetSlot(entry, field.slot, value);
    }
    if (next < words.size()) {
        *reason = "unexpected '" + words[next] + "'";
        return false;
    }
    return true;
}

// Reads a pad reading (the words after its frame number, from "PAD" on) into *entry.
bool ParsePadReading(const std::vector<std::string>& words, ReplayMessage* entry, std::string* reason) {
    entry->pad = true;
    if (words.size() < 3) {
        *reason = std::string("missing ") + kPadSlotField.label;
        return false;
    }
    Number slot;
    if (!ParseFieldValue(kPadSlotField, words[2], &slot, reason)) return false;
    SetSlot(entry, kPadSlotField.slot, slot);
    if (words.size() < 4) {
        *reason = "missing pad state (connected or disconnected)";
        return false;
    }
    if (words[3] == kPadDisconnected) return ParseFields({}, words, 4, entry, reason);
    if (words[3] != kPadConnected) {
        *reason = "unknown pad state '" + words[3] + "' (connected or disconnected)";
        return false;
    }
    entry->reading.connected = true;
    return ParseFields(kPadFields, words, 4, entry, reason);
}

// Reads the message of a line (the words after its frame number) into *entry; false with *reason.
bool ParseMessage(const std::vector<std::string>& words, ReplayMessage* entry, std::string* reason) {
    const std::string& name = words[1];
    const MessageKind* kind = nullptr;
    size_t next = 2;
    if (name.rfind("0x", 0) == 0 || name.rfind("0X", 0) == 0) {
        Number number;
        if (!ParseFieldValue(kMessageNumberField, name, &number, reason)) return false;
        entry->message.message = static_cast<uint32_t>(number.magnitude);
        // A WM_INPUT's parameter is the handle of its raw record, which only the record's own
        // line makes: by number it would pass on a handle the file chose.
        if (entry->message.message == WM_INPUT) {
            *reason = "WM_INPUT goes by name, with its device (keyboard, mouse or hid)";
            return false;
        }
        kind = &kMessageKinds[std::size(kMessageKinds) - 1];
    } else {
        bool known = false;
        for (const MessageKind& candidate : kMessageKinds) {
            if (candidate.name == nullptr || name != candidate.name) continue;
            known = true;
            if (candidate.device == nullptr || (words.size() > 2 && words[2] == candidate.device)) {
                kind = &candidate;
                break;
            }
        }
        if (!known) {
            *reason = "unknown message '" + name + "'";
            return false;
        }
        if (kind == nullptr) {
            *reason = words.size() > 2 ? "unknown device '" + words[2] + "'"
                                       : "missing device (keyboard, mouse or hid)";
            return false;
        }
        entry->message.message = kind->number;
        if (kind->device != nullptr) {
            entry->raw = true;
            entry->record.header.type = kind->rawType;
            entry->record.header.size = sizeof(RawInput);
            next = 3;
        }
    }
    return ParseFields(kind->fields, words, next, entry, reason);
}

// Reads one line of a replay into *entry. False for a comment or blank line (*reason empty) and for
// a bad line (*reason says why).
bool ParseReplayLine(const std::string& line, ReplayMessage* entry, std::string* reason) {
    std::vector<std::string> words;
    size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t\r\v\f", at);
        if (at == std::string::npos) break;
        if (words.empty() && line[at] == '#') return false;
        const size_t end = std::min(line.find_first_of(" \t\r\v\f", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    if (words.empty()) return false;
    const bool pad = words.size() > 1 && words[1] == kPadWord;
    Number frame;
    if (!ParseFieldValue(pad ? kPadFrameField : kFrameField, words[0], &frame, reason)) return false;
    if (words.size() < 2) {
        *reason = "missing message after the frame number";
        return false;
    }
    entry->frame = frame.magnitude;
    return pad ? ParsePadReading(words, entry, reason) : ParseMessage(words, entry, reason);
}

}  // namespace

// A frame number as the command line and the record give it: decimal, from 1 up to the largest signed 64-bit
// value.
bool ParseFrameCount(const std::string& text, int64_t* out) {
    Number number;
    if (ParseNumber(text, false, &number) != NumberText::kGood || number.negative || number.magnitude == 0 ||
        number.magnitude > static_cast<uint64_t>(INT64_MAX)) {
        return false;
    }
    *out = static_cast<int64_t>(number.magnitude);
    return true;
}

// Reads a replay line by line within the size limits; the first bad line stops it.
bool ReadReplay(std::istream& stream, const std::string& name, std::vector<ReplayMessage>* out,
                std::string* error, const ReplayLimits& limits) {
    out->clear();
    std::streambuf* buffer = stream.rdbuf();
    constexpr int kEnd = std::char_traits<char>::eof();
    uint64_t total = 0;
    std::string line;
    for (uint64_t lineNumber = 1;; ++lineNumber) {
        line.clear();
        int c = kEnd;
        while ((c = buffer->sbumpc()) != kEnd) {
            if (++total > limits.fileBytes) {
                *error =
                    "replay file " + name + ": larger than " + std::to_string(limits.fileBytes) + " bytes";
                out->clear();
                return false;
            }
            if (c == '\n') break;
            if (line.size() == limits.lineBytes) {
                *error = "replay file " + name + ", line " + std::to_string(lineNumber) + ": longer than " +
                         std::to_string(limits.lineBytes) + " bytes";
                out->clear();
                return false;
            }
            line.push_back(static_cast<char>(c));
        }
        if (c == kEnd && line.empty()) break;

        std::string reason;
        ReplayMessage entry;
        if (ParseReplayLine(line, &entry, &reason)) {
            if (out->size() == limits.messages) {
                reason = "more than " + std::to_string(limits.messages) + " messages";
            } else {
                out->push_back(entry);
            }
        }
        if (!reason.empty()) {
            *error = "replay file " + name + ", line " + std::to_string(lineNumber) + ": " + reason;
            out->clear();
            return false;
        }
        if (c == kEnd) break;
    }
    // Lines may come in any frame order; within a frame the file's order is kept.
    std::stable_sort(out->begin(), out->end(),
                     [](const ReplayMessage& a, const ReplayMessage& b) { return a.frame < b.frame; });
    return true;
}

// Parses replay text, as a replay file is read.
bool ParseReplayText(const std::string& text, const std::string& name, std::vector<ReplayMessage>* out,
                     std::string* error) {
    std::istringstream stream(text);
    return ReadReplay(stream, name, out, error);
}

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
            g_replayMessages.push_back(line);
            continue;
        }
        PadReplay& replay = g_padReplay[line.reading.slot];
        replay.readings.push_back(line.reading);
        replay.frames.push_back(line.frame);
    }
    g_replayLoaded = true;
    // The run's input is the file's: what the devices send meanwhile would make it another run.
    SetDeviceInputIgnored(true);
    return true;
}

void ClearReplay() {
    g_replayMessages.clear();
    g_replayNext = 0;
    g_replayLoop = ReplayLoop{};
    for (PadReplay& replay : g_padReplay) replay = PadReplay{};
    g_replayLoaded = false;
    SetDeviceInputIgnored(false);
}

bool SetReplayLoop(uint64_t from, std::string* error) {
    uint64_t last = 0;
    for (const ReplayMessage& message : g_replayMessages) last = std::max(last, message.frame);
    for (const PadReplay& replay : g_padReplay) {
        if (!replay.frames.empty()) last = std::max(last, replay.frames.back());
    }
    if (!g_replayLoaded || from > last) {
        *error = "--replay-loop " + std::to_string(from) + " is past the last frame (" +
                 std::to_string(last) + ") of the replay";
        return false;
    }
    g_replayLoop = ReplayLoop{from, last, 0};
    return true;
}

// NOTE: the slots read on a clock, so a replay's reads need not fall in the frames the recorded
// ones did (another frame time, a replay without --fixed-dt). A reading whose frame has passed
// unread is not lost: the next read gets the latest such one. With the same frame times the
// reads fall exactly as recorded and each gets the reading recorded for it.
uint32_t ReplayPadReading(uint64_t passFrame, uint32_t index, XInputState* state) {
    if (index >= kGamepadSlots || state == nullptr) return kErrorBadArguments;
    PadReplay& replay = g_padReplay[index];
    const uint64_t frame = ReplayFrameOf(passFrame);
    if (g_replayLoop.from != 0 && frame < replay.lastFrame) {
        // The loop went round: the slot reads again as it did when the file reached its first frame.
        const auto first = std::lower_bound(replay.frames.begin(), replay.frames.end(), g_replayLoop.from);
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
    if (g_replayLoop.from != 0 && frame < g_replayLoop.postedFrame) {
        // The loop went round: on from the first message of its first frame.
        const auto first = std::lower_bound(
            g_replayMessages.begin(), g_replayMessages.end(), g_replayLoop.from,
            [](const ReplayMessage& message, uint64_t from) { return message.frame < from; });
        g_replayNext = static_cast<size_t>(first - g_replayMessages.begin());
    }
    g_replayLoop.postedFrame = frame;
    while (g_replayNext < g_replayMessages.size() && g_replayMessages[g_replayNext].frame < frame)
        ++g_replayNext;
    for (; g_replayNext < g_replayMessages.size() && g_replayMessages[g_replayNext].frame == frame;
         ++g_replayNext) {
        const ReplayMessage& entry = g_replayMessages[g_replayNext];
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

// One line of the record for a removed message (without the line end): the first kind that holds
// it all, or a comment for what a replay must not or cannot post again.
std::string FormatRecordLine(uint64_t frame, const Message& message, const RawInput* record) {
    ReplayMessage entry;
    entry.frame = frame;
    entry.message = message;
    entry.raw = message.message == WM_INPUT;
    if (record != nullptr) entry.record = *record;
    const std::string start = std::to_string(frame) + " ";
    if (entry.raw && record == nullptr) return "# " + start + "WM_INPUT (raw record no longer available)";
    for (const MessageKind& kind : kMessageKinds) {
        if (!Fits(kind, entry)) continue;
        const std::string line = start + FormatMessage(kind, entry);
        // A quit stays a comment: the replay reproduces whatever posted it (Escape, closing the
        // window, a console command), and a second quit would be one too many.
        return message.message == WM_QUIT ? "# " + line : line;
    }
    return "# " + start + "WM_INPUT (raw record of unknown type " + std::to_string(entry.record.header.type) +
           ")";
}

namespace {

// Says a failed write on standard error as well as in the log: an automated run's output is read
// there, and log.txt may be where nobody looks.
void ReportWriteFailure(const std::string& text) {
    std::fprintf(stderr, "brenlow: %s\n", text.c_str());
    LogMessage(Utf8ToWide(text) + L"\n", kConsoleError, true);
}

// Whether everything written to the record so far reached the file. The stream's error flag
// counts too: a flush of all streams elsewhere may have met the failure first.
bool RecordWritten() {
    return std::fflush(g_recordFile) == 0 && std::ferror(g_recordFile) == 0;
}

// Reports a record file that could not be written, once, and stops recording; the run goes on.
void FailRecordFile() {
    const int error = errno;
    std::fclose(g_recordFile);
    g_recordFile = nullptr;
    ReportWriteFailure("record file " + g_recordPath + ": cannot be written" +
                       (error != 0 ? " (" + std::string(std::strerror(error)) + ")" : ""));
}

}  // namespace

// Opens the record file and writes its heading.
bool OpenRecordFile(const std::string& path, std::string* error) {
    CloseRecordFile();
    g_recordFile = OpenFile(path, "wb");
    if (g_recordFile == nullptr) {
        *error = "record file " + path + ": cannot be written";
        return false;
    }
    g_recordPath = path;
    for (uint32_t i = 0; i < kGamepadSlots; ++i) g_recordedPads[i] = PadReading{i, false, {}};
    std::fputs("# Brenlow input record: <frame> <message> [fields]; replay it with --replay\n", g_recordFile);
    return true;
}

// Appends one removed message, reading a WM_INPUT's raw record by its handle.
void RecordMessage(uint64_t frame, const Message& message) {
    if (g_recordFile == nullptr) return;
    RawInput record;
    const RawInput* recordRead = nullptr;
    if (message.message == WM_INPUT) {
        uint32_t size = sizeof(record);
        if (GetRawInputData(message.lParam, RID_INPUT, &record, &size, sizeof(RawInputHeader)) !=
            static_cast<uint32_t>(-1)) {
            recordRead = &record;
        }
    }
    const std::string line = FormatRecordLine(frame, message, recordRead) + "\n";
    // Flushed per message so a run that dies still leaves its input behind.
    errno = 0;
    if (std::fputs(line.c_str(), g_recordFile) == EOF || !RecordWritten()) FailRecordFile();
}

std::string FormatPadLine(uint64_t frame, const PadReading& reading) {
    ReplayMessage entry;
    entry.pad = true;
    entry.reading = reading;
    std::string line = std::to_string(frame) + " " + kPadWord;
    FormatFields({&kPadSlotField, 1}, entry, &line);
    if (!reading.connected) return line + " " + kPadDisconnected;
    line += std::string(" ") + kPadConnected;
    FormatFields(kPadFields, entry, &line);
    return line;
}

// Appends a pad reading that differs from the slot's last one in the record.
void RecordPadReading(uint64_t frame, const PadReading& reading) {
    if (g_recordFile == nullptr || reading.slot >= kGamepadSlots) return;
    PadReading& last = g_recordedPads[reading.slot];
    const XInputGamepad& a = last.gamepad;
    const XInputGamepad& b = reading.gamepad;
    const bool same =
        last.connected == reading.connected &&
        (!reading.connected || (a.buttons == b.buttons && a.leftTrigger == b.leftTrigger &&
                                a.rightTrigger == b.rightTrigger && a.thumbLX == b.thumbLX &&
                                a.thumbLY == b.thumbLY && a.thumbRX == b.thumbRX && a.thumbRY == b.thumbRY));
    if (same) return;
    last = reading;
    if (!last.connected) last.gamepad = XInputGamepad{};  // what a failed read leaves is no reading
    const std::string line = FormatPadLine(frame, last) + "\n";
    errno = 0;
    if (std::fputs(line.c_str(), g_recordFile) == EOF || !RecordWritten()) FailRecordFile();
}

// Every pad read of a recorded or replayed run passes here, in the pass it is taken in.
uint32_t ReadPadForRun(uint32_t index, XInputState* state) {
    const uint32_t result =
        g_replayLoaded ? ReplayPadReading(g_frameNumber, index, state) : XInputGetState(index, state);
    if (index < kGamepadSlots && state != nullptr) {
        PadReading reading;
        reading.slot = index;
        reading.connected = result == 0;
        if (reading.connected) reading.gamepad = state->gamepad;
        RecordPadReading(g_frameNumber, reading);
    }
    return result;
}

// Closes the record file; what could not be written by then is reported.
void CloseRecordFile() {
    if (g_recordFile == nullptr) return;
    errno = 0;
    if (!RecordWritten()) {
        FailRecordFile();
        return;
    }
    std::fclose(g_recordFile);
    g_recordFile = nullptr;
}
