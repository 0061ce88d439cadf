// The text format of record and replay files: the table of message kinds with their fields, the
// reading of a file into entries within its size limits, and the writing of a removed message or a
// pad reading as one line. Playback (replay.cpp) and recording (record.cpp) share it, so every
// line a record writes reads back as the same message.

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
#include "app/replay_format.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <sstream>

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

// Where each slot's value lives in a replay entry: its offset, its width and whether it reads as
// signed. One line per slot, in the order of Slot, describes both the reading and the writing.
struct SlotPlace {
    size_t offset;  // from the start of the ReplayMessage
    size_t bytes;   // 1, 2, 4 or 8
    bool isSigned;  // read as two's complement
};

constexpr SlotPlace kSlotPlaces[] = {
    {offsetof(ReplayMessage, message.wParam), 8, false},                   // kWParam
    {offsetof(ReplayMessage, message.wParam), 8, true},                    // kExitCode
    {offsetof(ReplayMessage, message.lParam), 8, true},                    // kLParam
    {offsetof(ReplayMessage, record.data.keyboard.virtualKey), 2, false},  // kVirtualKey
    {offsetof(ReplayMessage, record.data.keyboard.message), 4, false},     // kKeyMessage
    {offsetof(ReplayMessage, record.data.mouse.buttonFlags), 2, false},    // kButtonFlags
    {offsetof(ReplayMessage, record.data.mouse.buttonData), 2, true},      // kButtonData
    {offsetof(ReplayMessage, record.data.mouse.lastX), 4, true},           // kMouseX
    {offsetof(ReplayMessage, record.data.mouse.lastY), 4, true},           // kMouseY
    {offsetof(ReplayMessage, reading.slot), 4, false},                     // kPadSlot
    {offsetof(ReplayMessage, reading.gamepad.buttons), 2, false},          // kPadButtons
    {offsetof(ReplayMessage, reading.gamepad.leftTrigger), 1, false},      // kLeftTrigger
    {offsetof(ReplayMessage, reading.gamepad.rightTrigger), 1, false},     // kRightTrigger
    {offsetof(ReplayMessage, reading.gamepad.thumbLX), 2, true},           // kThumbLX
    {offsetof(ReplayMessage, reading.gamepad.thumbLY), 2, true},           // kThumbLY
    {offsetof(ReplayMessage, reading.gamepad.thumbRX), 2, true},           // kThumbRX
    {offsetof(ReplayMessage, reading.gamepad.thumbRY), 2, true},           // kThumbRY
};
static_assert(std::size(kSlotPlaces) == static_cast<size_t>(Slot::kThumbRY) + 1, "one place per slot");

// The sizeof(T) bytes at at, zero-extended.
template <typename T>
uint64_t LoadBits(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// The low sizeof(T) bytes of bits, stored at at.
template <typename T>
void StoreBits(unsigned char* at, uint64_t bits) {
    const T value = static_cast<T>(bits);
    std::memcpy(at, &value, sizeof(value));
}

Number GetSlot(const ReplayMessage& entry, Slot slot) {
    const SlotPlace& place = kSlotPlaces[static_cast<size_t>(slot)];
    const unsigned char* at = reinterpret_cast<const unsigned char*>(&entry) + place.offset;
    const uint64_t bits = place.bytes == 1   ? LoadBits<uint8_t>(at)
                          : place.bytes == 2 ? LoadBits<uint16_t>(at)
                          : place.bytes == 4 ? LoadBits<uint32_t>(at)
                                             : LoadBits<uint64_t>(at);
    const unsigned width = static_cast<unsigned>(place.bytes * 8);
    if (!place.isSigned) return Unsigned(bits);
    // Sign-extended from its own width to 64 bits.
    const uint64_t signBit = uint64_t{1} << (width - 1);
    return Signed(static_cast<int64_t>((bits ^ signBit) - signBit));
}

// Stores a value read within its field's range, which the slot's type always holds.
void SetSlot(ReplayMessage* entry, Slot slot, Number value) {
    const SlotPlace& place = kSlotPlaces[static_cast<size_t>(slot)];
    unsigned char* at = reinterpret_cast<unsigned char*>(entry) + place.offset;
    const uint64_t bits = ToBits(value);
    if (place.bytes == 1) {
        StoreBits<uint8_t>(at, bits);
    } else if (place.bytes == 2) {
        StoreBits<uint16_t>(at, bits);
    } else if (place.bytes == 4) {
        StoreBits<uint32_t>(at, bits);
    } else {
        StoreBits<uint64_t>(at, bits);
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
