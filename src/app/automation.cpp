// Command-line options for testing and demos, and the record and replay of the messages a run's
// main loop removes from its queue.
//
// Record and replay file format (plain text, UTF-8, one message per line):
//
//   <frame> <message> [fields...]
//
// <frame> is the pass of the main loop in which the message was removed (1 = the first pass).
// A replay posts each line's message at the start of that pass, before the drain, in file order,
// so the pass removes it just as the recorded one did. Lines starting with '#' and blank lines are
// ignored. Fields are separated by blanks; numbers are decimal or 0x hexadecimal.
//
//   12 WM_KEYDOWN 0x1B [lparam=0x00010001]    key messages: the virtual-key code, then the
//   12 WM_KEYUP 0x1B [lparam=...]              Windows key-data word when it is not 0; also
//   12 WM_SYSKEYDOWN 0x73, 12 WM_SYSKEYUP ...  WM_SYSKEYDOWN and WM_SYSKEYUP
//   14 WM_CHAR 0x61                            a typed character (its code point)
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
//   22 0x0200 wparam=0x0 lparam=0x0            any other message by number
//
// A WM_INPUT whose raw record could no longer be read when it was recorded is written as a
// comment ("# 13 WM_INPUT (raw record no longer available)").
//
// A recorded run replays to the same messages in the same passes; with --fixed-dt as well the
// replay repeats the run exactly.
#include "app/automation.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/application.h"
#include "platform/system.h"
#include "render/renderer.h"
#include "world/entity.h"

AutomationOptions g_automation;

namespace {

struct MessageName {
    uint32_t number;
    const char* name;
};

constexpr MessageName kMessageNames[] = {
    {WM_DESTROY, "WM_DESTROY"},       {WM_QUIT, "WM_QUIT"},         {WM_INPUT, "WM_INPUT"},
    {WM_KEYDOWN, "WM_KEYDOWN"},       {WM_KEYUP, "WM_KEYUP"},       {WM_CHAR, "WM_CHAR"},
    {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_SYSKEYUP, "WM_SYSKEYUP"},
};

std::vector<ReplayMessage> g_replayMessages;  // sorted by frame, file order within a frame
size_t g_replayNext = 0;                      // first message not yet posted
std::FILE* g_recordFile = nullptr;

const char* NameOfMessage(uint32_t number) {
    for (const MessageName& entry : kMessageNames) {
        if (entry.number == number) return entry.name;
    }
    return nullptr;
}

bool NumberOfMessage(const std::string& name, uint32_t* number) {
    for (const MessageName& entry : kMessageNames) {
        if (name == entry.name) {
            *number = entry.number;
            return true;
        }
    }
    return false;
}

bool IsKeyMessage(uint32_t number) {
    return number == WM_KEYDOWN || number == WM_KEYUP || number == WM_SYSKEYDOWN || number == WM_SYSKEYUP;
}

// A whole token as a number within [low, high]: optional sign, decimal or 0x hexadecimal.
bool ParseNumber(const std::string& token, int64_t low, int64_t high, int64_t* out) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    int base = 10;
    if (token.size() - i > 2 && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == token.size()) return false;
    uint64_t value = 0;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > (uint64_t{1} << 62)) return false;
    }
    const int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    if (signedValue < low || signedValue > high) return false;
    *out = signedValue;
    return true;
}

// "key=value" with the expected key, its value a number within [low, high].
bool ParseField(const std::string& token, const std::string& key, int64_t low, int64_t high, int64_t* out) {
    if (token.compare(0, key.size() + 1, key + "=") != 0) return false;
    return ParseNumber(token.substr(key.size() + 1), low, high, out);
}

std::string Hex(uint64_t value, int digits) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%0*" PRIX64, digits, value);
    return buffer;
}

// Parses the fields of one line after its frame number into *entry; false with *reason.
bool ParseMessageFields(const std::vector<std::string>& tokens, ReplayMessage* entry, std::string* reason) {
    const std::string& name = tokens[1];
    Message& message = entry->message;
    int64_t value = 0;
    auto expect = [&](size_t count) {
        if (tokens.size() > count) {
            *reason = "unexpected '" + tokens[count] + "'";
            return false;
        }
        if (tokens.size() < count) {
            *reason = "missing fields after '" + tokens.back() + "'";
            return false;
        }
        return true;
    };

    if (name.rfind("0x", 0) == 0 || name.rfind("0X", 0) == 0) {
        if (!ParseNumber(name, 0, 0xFFFFFFFF, &value)) {
            *reason = "bad message number '" + name + "'";
            return false;
        }
        message.message = static_cast<uint32_t>(value);
        for (size_t i = 2; i < tokens.size(); ++i) {
            if (ParseField(tokens[i], "wparam", 0, INT64_MAX, &value)) {
                message.wParam = static_cast<uint64_t>(value);
            } else if (ParseField(tokens[i], "lparam", INT64_MIN / 2, INT64_MAX, &value)) {
                message.lParam = value;
            } else {
                *reason = "unexpected '" + tokens[i] + "'";
                return false;
            }
        }
        return true;
    }

    if (!NumberOfMessage(name, &message.message)) {
        *reason = "unknown message '" + name + "'";
        return false;
    }
    if (IsKeyMessage(message.message)) {
        if (tokens.size() < 3 || !ParseNumber(tokens[2], 0, 0xFFFF, &value)) {
            *reason = tokens.size() < 3 ? "missing key code" : "bad key code '" + tokens[2] + "'";
            return false;
        }
        message.wParam = static_cast<uint64_t>(value);
        if (tokens.size() == 4) {
            if (!ParseField(tokens[3], "lparam", 0, 0xFFFFFFFF, &value)) {
                *reason = "bad key data '" + tokens[3] + "'";
                return false;
            }
            message.lParam = value;
        }
        return expect(tokens.size() < 4 ? 3 : 4);
    }
    if (message.message == WM_CHAR) {
        if (tokens.size() < 3 || !ParseNumber(tokens[2], 0, 0x10FFFF, &value)) {
            *reason = tokens.size() < 3 ? "missing character code" : "bad character code '" + tokens[2] + "'";
            return false;
        }
        message.wParam = static_cast<uint64_t>(value);
        return expect(3);
    }
    if (message.message == WM_QUIT) {
        if (tokens.size() >= 3) {
            if (!ParseNumber(tokens[2], INT32_MIN, INT32_MAX, &value)) {
                *reason = "bad exit code '" + tokens[2] + "'";
                return false;
            }
            message.wParam = static_cast<uint64_t>(value);
        }
        return expect(tokens.size() < 3 ? 2 : 3);
    }
    if (message.message == WM_DESTROY) return expect(2);

    // WM_INPUT: the raw record's device and fields.
    entry->raw = true;
    RawInput& record = entry->record;
    record.header.size = sizeof(RawInput);
    const std::string device = tokens.size() > 2 ? tokens[2] : "";
    if (device == "keyboard") {
        record.header.type = RIM_TYPEKEYBOARD;
        if (tokens.size() < 5) {
            *reason = "keyboard record needs a key code and a key message";
            return false;
        }
        if (!ParseNumber(tokens[3], 0, 0xFFFF, &value)) {
            *reason = "bad key code '" + tokens[3] + "'";
            return false;
        }
        record.data.keyboard.virtualKey = static_cast<uint16_t>(value);
        uint32_t keyMessage = 0;
        if (NumberOfMessage(tokens[4], &keyMessage) ? !IsKeyMessage(keyMessage)
                                                    : !ParseNumber(tokens[4], 0, 0xFFFF, &value)) {
            *reason = "bad key message '" + tokens[4] + "'";
            return false;
        }
        record.data.keyboard.message = keyMessage != 0 ? keyMessage : static_cast<uint32_t>(value);
        return expect(5);
    }
    if (device == "mouse") {
        record.header.type = RIM_TYPEMOUSE;
        int64_t flags = 0, data = 0, x = 0, y = 0;
        if (tokens.size() < 7 || !ParseField(tokens[3], "flags", 0, 0xFFFF, &flags) ||
            !ParseField(tokens[4], "data", INT16_MIN, UINT16_MAX, &data) ||
            !ParseField(tokens[5], "x", INT32_MIN, INT32_MAX, &x) ||
            !ParseField(tokens[6], "y", INT32_MIN, INT32_MAX, &y)) {
            *reason = "mouse record needs flags=N data=N x=N y=N";
            return false;
        }
        record.data.mouse.buttonFlags = static_cast<uint16_t>(flags);
        record.data.mouse.buttonData = static_cast<uint16_t>(data);
        record.data.mouse.lastX = static_cast<int32_t>(x);
        record.data.mouse.lastY = static_cast<int32_t>(y);
        return expect(7);
    }
    if (device == "hid") {
        record.header.type = RIM_TYPEHID;
        return expect(3);
    }
    *reason = device.empty() ? "missing device (keyboard, mouse or hid)" : "unknown device '" + device + "'";
    return false;
}

}  // namespace

// The usage text printed for --help and for a bad option.
std::string AutomationUsage() {
    return "Usage: brenlow [options]\n"
           "With no option the game starts as a player would start it.\n"
           "  --frames N                quit after exactly N frames\n"
           "  --fixed-dt SECONDS        advance a virtual clock by SECONDS every frame, so runs repeat\n"
           "  --record FILE             write every message the main loop removes to FILE\n"
           "  --replay FILE             post the messages of FILE (as --record writes them) frame by frame\n"
           "  --screenshot-at N[,M...]  save the back buffer as PNG after these frames\n"
           "  --screenshot-dir DIR      folder of the screenshots (default: the working directory)\n"
           "  --dump-entities FILE      write every entity's transform to FILE when the run ends\n"
           "  --help                    show this text\n";
}

// Reads the command line into *options; both "--name value" and "--name=value" are taken.
OptionsResult ParseAutomationOptions(int argc, char** argv, AutomationOptions* options, std::string* error) {
    *options = AutomationOptions{};
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool hasValue = false;
        const size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        options->any = true;
        if (name == "--help") {
            if (hasValue) {
                *error = "--help takes no value";
                return OptionsResult::kError;
            }
            return OptionsResult::kHelp;
        }
        const bool known = name == "--frames" || name == "--fixed-dt" || name == "--record" ||
                           name == "--replay" || name == "--screenshot-at" || name == "--screenshot-dir" ||
                           name == "--dump-entities";
        if (!known) {
            *error = "unknown option '" + std::string(argv[i]) + "'";
            return OptionsResult::kError;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                *error = name + " needs a value";
                return OptionsResult::kError;
            }
            value = argv[++i];
        }
        int64_t number = 0;
        if (name == "--frames") {
            if (!ParseNumber(value, 1, INT64_MAX / 2, &number) || value.rfind("0x", 0) == 0) {
                *error = "--frames needs a whole number above 0, not '" + value + "'";
                return OptionsResult::kError;
            }
            options->frames = number;
        } else if (name == "--fixed-dt") {
            char* end = nullptr;
            errno = 0;
            const double seconds = value.empty() ? 0.0 : std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds <= 0.0) {
                *error = "--fixed-dt needs a number of seconds above 0, not '" + value + "'";
                return OptionsResult::kError;
            }
            options->fixedDt = seconds;
        } else if (name == "--record" || name == "--replay" || name == "--screenshot-dir" ||
                   name == "--dump-entities") {
            if (value.empty()) {
                *error = name + " needs a non-empty value";
                return OptionsResult::kError;
            }
            (name == "--record"          ? options->recordPath
             : name == "--replay"        ? options->replayPath
             : name == "--dump-entities" ? options->dumpEntitiesPath
                                         : options->screenshotDir) = value;
        } else {
            options->screenshotAt.clear();
            std::stringstream list(value);
            std::string item;
            bool good = !value.empty() && value.back() != ',';
            while (good && std::getline(list, item, ',')) {
                good = ParseNumber(item, 1, INT64_MAX / 2, &number) && item.rfind("0x", 0) != 0;
                if (good) options->screenshotAt.push_back(static_cast<uint64_t>(number));
            }
            if (!good) {
                *error =
                    "--screenshot-at needs frame numbers above 0 separated by commas, not '" + value + "'";
                return OptionsResult::kError;
            }
        }
    }
    return OptionsResult::kRun;
}

// Parses replay text line by line; the first bad line stops it.
bool ParseReplayText(const std::string& text, const std::string& name, std::vector<ReplayMessage>* out,
                     std::string* error) {
    out->clear();
    std::istringstream stream(text);
    std::string line;
    for (uint64_t lineNumber = 1; std::getline(stream, line); ++lineNumber) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string word; words >> word;) tokens.push_back(word);
        if (tokens.empty() || tokens[0][0] == '#') continue;

        std::string reason;
        ReplayMessage entry;
        int64_t frame = 0;
        if (!ParseNumber(tokens[0], 1, INT64_MAX / 2, &frame)) {
            reason = "expected a frame number from 1, found '" + tokens[0] + "'";
        } else if (tokens.size() < 2) {
            reason = "missing message after the frame number";
        } else {
            entry.frame = static_cast<uint64_t>(frame);
            ParseMessageFields(tokens, &entry, &reason);
        }
        if (!reason.empty()) {
            *error = "replay file " + name + ", line " + std::to_string(lineNumber) + ": " + reason;
            out->clear();
            return false;
        }
        out->push_back(entry);
    }
    // Lines may come in any frame order; within a frame the file's order is kept.
    std::stable_sort(out->begin(), out->end(),
                     [](const ReplayMessage& a, const ReplayMessage& b) { return a.frame < b.frame; });
    return true;
}

// Reads and parses the whole replay file before anything starts.
bool LoadReplayFile(const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "replay file " + path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    g_replayNext = 0;
    return ParseReplayText(text.str(), path, &g_replayMessages, error);
}

// Posts the replay's messages of this frame, in file order, for the drain of the pass.
void PostReplayMessages(uint64_t frame) {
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

// One line of the record for a removed message (without the line end).
std::string FormatRecordLine(uint64_t frame, const Message& message, const RawInput* record) {
    std::string line = std::to_string(frame) + " ";
    const char* name = NameOfMessage(message.message);
    if (message.message == WM_INPUT) {
        line += "WM_INPUT ";
        if (record == nullptr) return "# " + line + "(raw record no longer available)";
        if (record->header.type == RIM_TYPEKEYBOARD) {
            const char* keyMessage = NameOfMessage(record->data.keyboard.message);
            line += "keyboard " + Hex(record->data.keyboard.virtualKey, 2) + " " +
                    (keyMessage != nullptr ? std::string(keyMessage) : Hex(record->data.keyboard.message, 4));
        } else if (record->header.type == RIM_TYPEMOUSE) {
            const RawMouse& mouse = record->data.mouse;
            line += "mouse flags=" + Hex(mouse.buttonFlags, 4) +
                    " data=" + std::to_string(static_cast<int16_t>(mouse.buttonData)) +
                    " x=" + std::to_string(mouse.lastX) + " y=" + std::to_string(mouse.lastY);
        } else {
            line += "hid";
        }
    } else if (IsKeyMessage(message.message)) {
        line += std::string(name) + " " + Hex(message.wParam, 2);
        if (message.lParam != 0) line += " lparam=" + Hex(static_cast<uint32_t>(message.lParam), 8);
    } else if (message.message == WM_CHAR) {
        line += "WM_CHAR " + Hex(message.wParam, 2);
    } else if (message.message == WM_QUIT) {
        // Kept as a comment: the replay reproduces whatever posted it, and a second quit would be
        // one too many.
        return "# " + line + "WM_QUIT " + std::to_string(static_cast<int32_t>(message.wParam));
    } else if (message.message == WM_DESTROY) {
        line += "WM_DESTROY";
    } else {
        line += Hex(message.message, 4) + " wparam=" + Hex(message.wParam, 1) +
                " lparam=" + Hex(static_cast<uint64_t>(message.lParam), 1);
    }
    return line;
}

// Opens the record file and writes its heading.
bool OpenRecordFile(const std::string& path, std::string* error) {
    CloseRecordFile();
    g_recordFile = std::fopen(path.c_str(), "wb");
    if (g_recordFile == nullptr) {
        *error = "record file " + path + ": cannot be written";
        return false;
    }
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
    std::fputs(line.c_str(), g_recordFile);
    // Flushed per message so a run that dies still leaves its input behind.
    std::fflush(g_recordFile);
}

// Closes the record file.
void CloseRecordFile() {
    if (g_recordFile == nullptr) return;
    std::fclose(g_recordFile);
    g_recordFile = nullptr;
}

// Frames listed by the automation options are saved once they have been presented.
void SaveRequestedScreenshot(uint64_t frameNumber) {
    const std::vector<uint64_t>& frames = g_automation.screenshotAt;
    if (std::find(frames.begin(), frames.end(), frameNumber) == frames.end()) return;
    const std::wstring directory =
        Utf8ToWide(g_automation.screenshotDir.empty() ? "." : g_automation.screenshotDir);
    SaveScreenshot(directory + L"/frame_" + std::to_wstring(frameNumber) + L".png");
}

// "<index> <body type> <x> <y> <z> <16 hex words>" per entity, in list order.
bool WriteEntityDump(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::fputs(
        "# Brenlow entities: <index> <body type> <x> <y> <z> <transform matrix as 16 float bit patterns>\n",
        file);
    for (size_t i = 0; i < g_entities.size(); ++i) {
        const Matrix m = GetTransformMatrix(*g_entities[i]);
        std::fprintf(file, "%zu %d %.6f %.6f %.6f", i, g_entities[i]->bodyType,
                     static_cast<double>(m.m[3][0]), static_cast<double>(m.m[3][1]),
                     static_cast<double>(m.m[3][2]));
        for (const auto& row : m.m) {
            for (const float value : row) {
                uint32_t bits = 0;
                std::memcpy(&bits, &value, sizeof(bits));
                std::fprintf(file, " %08" PRIX32, bits);
            }
        }
        std::fputc('\n', file);
    }
    return std::fclose(file) == 0;
}
