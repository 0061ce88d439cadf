// Console commands: the entered line split into words (Tab completion splits its line the same
// way), the command table, and the commands themselves. "spawn" makes registered objects in the
// world; the others quit, clear the log or answer that they are not there yet. Every reply is one
// console line in a console colour.
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "console/console.h"
#include "world/entity.h"
#include "world/physics.h"

namespace {

using Tokens = std::vector<std::wstring>;
using CommandHandler = bool (*)(const Tokens& tokens);

// One command word with its other spellings and what it does.
struct ConsoleCommand {
    const wchar_t* name;
    std::vector<std::wstring> aliases;
    CommandHandler handler;
};

// WARNING: every spawned object is made within one frame and they all start at the same point,
// where the physics pairs each with every other. Beyond this count a command would stall the
// game, so it is refused.
constexpr int kMaxSpawnQuantity = 100;

// Replies belong to the console alone: log.txt and the debug console window never see them.
void Reply(const std::wstring& text, ConsoleColour colour) {
    ConsolePrint(text, colour);
}

enum class QuantityRead { kOk, kNotANumber, kOutOfRange };

// A decimal integer as the standard conversion reads it: leading white space, a sign, digits;
// whatever follows the digits is ignored. It must fit in 32 signed bits.
QuantityRead ReadQuantity(const std::wstring& token, int* quantity) {
    wchar_t* end = nullptr;
    errno = 0;
    const long value = std::wcstol(token.c_str(), &end, 10);
    if (end == token.c_str()) return QuantityRead::kNotANumber;
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return QuantityRead::kOutOfRange;
    *quantity = static_cast<int>(value);
    return QuantityRead::kOk;
}

// A whole token as a floating-point number (the standard conversion: signs, exponents, the
// infinity and not-a-number spellings); false when anything is left after the number.
bool ReadCoordinate(const std::wstring& token, double* value) {
    wchar_t* end = nullptr;
    *value = std::wcstod(token.c_str(), &end);
    return end != token.c_str() && end == token.c_str() + token.size();
}

// A coordinate the world can hold: a finite number within the range of a float.
bool IsUsableCoordinate(double value) {
    return std::isfinite(value) && std::fabs(value) <= static_cast<double>(FLT_MAX);
}

// "%f %f %f" of the position, as long as the numbers need (a float's largest is 46 characters).
std::wstring FormatCoordinates(Float3 p) {
    const double x = p.x, y = p.y, z = p.z;
    const int length = std::snprintf(nullptr, 0, "%f %f %f", x, y, z);
    if (length <= 0) return L"";
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%f %f %f", x, y, z);
    text.resize(static_cast<size_t>(length));
    return std::wstring(text.begin(), text.end());
}

// Where the controlled body stands; the origin while there is none.
Float3 ControlledPosition() {
    if (g_controlledEntity == nullptr) return {};
    const Matrix transform = GetTransformMatrix(*g_controlledEntity);
    return {transform.m[3][0], transform.m[3][1], transform.m[3][2]};
}

// spawn <id> [quantity] [X Y Z]: the checks run in a fixed order (word count, reserved ids,
// quantity, coordinate count, coordinate syntax and range) and the first failing one replies.
bool SpawnCommand(const Tokens& tokens) {
    const size_t n = tokens.size();
    if (n < 2) {
        Reply(L"Missing object ID after command 'spawn'\n", kConsoleWarning);
        return false;
    }
    const std::wstring& id = tokens[1];
    if (id == L"none" || id == L"nothing") {
        Reply(L"What are you trying to accomplish there?\n", kConsoleWarning);
        return false;
    }
    if (id == L"everything") {
        Reply(L"You'll have to be more specific\n", kConsoleWarning);
        return false;
    }

    Float3 position = ControlledPosition();
    int quantity = 1;
    if (n >= 3) {
        const QuantityRead read = ReadQuantity(tokens[2], &quantity);
        if (read == QuantityRead::kNotANumber) {
            Reply(L"'" + tokens[2] + L"' is not a valid quantity\n", kConsoleWarning);
            return false;
        }
        if (read == QuantityRead::kOutOfRange) {
            Reply(L"'" + tokens[2] + L"' is out of range\n", kConsoleWarning);
            return false;
        }
        if (quantity < 1) {
            Reply(L"Spawn quantity cannot be less then 1\n", kConsoleWarning);
            return false;
        }
        if (quantity > kMaxSpawnQuantity) {
            Reply(L"Spawn quantity cannot be more than " + std::to_wstring(kMaxSpawnQuantity) + L"\n",
                  kConsoleWarning);
            return false;
        }
    }

    if (n == 4) {
        Reply(L"Unrecognized syntax: '" + tokens[3] + L"' - format is 'X Y Z'\n", kConsoleWarning);
        return false;
    }
    if (n == 5) {
        Reply(L"Unrecognized syntax: '" + tokens[3] + L" " + tokens[4] + L"' - format is 'X Y Z'\n",
              kConsoleWarning);
        return false;
    }
    if (n >= 6) {
        const std::wstring written = tokens[3] + L" " + tokens[4] + L" " + tokens[5];
        double xyz[3] = {};
        for (int i = 0; i < 3; ++i) {
            if (!ReadCoordinate(tokens[3 + static_cast<size_t>(i)], &xyz[i])) {
                Reply(L"Unrecognized syntax: '" + written + L"' - format is 'X Y Z'\n", kConsoleWarning);
                return false;
            }
        }
        // Infinities, not-a-number and values no float holds would poison the physics.
        for (const double value : xyz) {
            if (!IsUsableCoordinate(value)) {
                Reply(L"'" + written + L"' is out of range\n", kConsoleWarning);
                return false;
            }
        }
        position = {static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2])};
    }

    if (!SpawnObjects(id, quantity, position)) return false;
    Reply(L"Spawned " + std::to_wstring(quantity) + L" '" + id + L"' at coordinates " +
              FormatCoordinates(position) + L"\n",
          kConsoleSuccess);
    return true;
}

// give <id>: no object can be given yet, so every id is refused.
bool GiveCommand(const Tokens& tokens) {
    if (tokens.size() < 2) {
        Reply(L"Missing object ID after command 'give'\n", kConsoleWarning);
    } else {
        Reply(L"Unrecognized object ID: '" + tokens[1] + L"'\n", kConsoleWarning);
    }
    return false;
}

// The reply of the commands that are not there yet.
bool NotImplementedCommand(const Tokens&) {
    Reply(L"I haven't implemented this command yet...\n", kConsoleText);
    return false;
}

// Ends the main loop after this pass, whatever words follow.
bool QuitCommand(const Tokens&) {
    PostQuitMessage(0);
    return false;
}

bool ClearCommand(const Tokens&) {
    ClearConsoleOutput();
    return false;
}

// Every command the console knows, matched exactly (case counts) against the first word.
const ConsoleCommand kConsoleCommands[] = {
    {L"spawn", {}, SpawnCommand},
    {L"help", {}, NotImplementedCommand},
    {L"give", {}, GiveCommand},
    {L"remove", {}, NotImplementedCommand},
    {L"loadmap", {}, NotImplementedCommand},
    {L"load", {}, NotImplementedCommand},
    {L"save", {}, NotImplementedCommand},
    {L"connect", {}, NotImplementedCommand},
    {L"quit", {L"exit"}, QuitCommand},
    {L"clearconsole", {L"cls"}, ClearCommand},
};

// The command that word names or spells otherwise; null for none.
const ConsoleCommand* FindCommand(const std::wstring& word) {
    for (const ConsoleCommand& command : kConsoleCommands) {
        if (word == command.name) return &command;
        for (const std::wstring& alias : command.aliases) {
            if (word == alias) return &command;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<std::wstring> TokenizeConsoleLine(std::wstring_view line) {
    std::vector<std::wstring> tokens;
    size_t start = line.find_first_not_of(L' ');
    while (start != std::wstring_view::npos) {
        const size_t end = line.find(L' ', start);
        tokens.emplace_back(
            line.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
        start = end == std::wstring_view::npos ? end : line.find_first_not_of(L' ', end);
    }
    return tokens;
}

std::vector<std::wstring> ConsoleCommandWords() {
    std::vector<std::wstring> words;
    for (const ConsoleCommand& command : kConsoleCommands) {
        words.emplace_back(command.name);
        words.insert(words.end(), command.aliases.begin(), command.aliases.end());
    }
    return words;
}

// Runs one line: its first word picks the command, the other words are its arguments.
bool ExecuteConsoleCommand(std::wstring line) {
    const Tokens tokens = TokenizeConsoleLine(line);
    if (tokens.empty()) return false;
    const ConsoleCommand* command = FindCommand(tokens[0]);
    if (command == nullptr) {
        Reply(L"Unrecognized command: '" + tokens[0] + L"'\n", kConsoleWarning);
        return false;
    }
    return command->handler(tokens);
}
