// The developer console from any bytes: typed through the line editor as key-downs and characters
// (a few control bytes stand for the editing keys, a line end for Enter), so every entered line
// runs as a command in a physics world with the spawn registry; then the same text printed in a
// colour, and every stored line split at its colour markers as the panel splits it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/log.h"
#include "input/input.h"
#include "platform/win32.h"
#include "world/entity.h"
#include "world/physics.h"

namespace {

constexpr uint64_t kEditingKeys[] = {0x08, 0x2E, 0x25, 0x27, 0x26, 0x28};  // Backspace .. Down

// UTF-8 as far as it goes; a byte that starts no character stands for itself.
std::wstring Decode(const uint8_t* data, size_t size) {
    std::wstring text;
    for (size_t i = 0; i < size;) {
        const uint8_t lead = data[i];
        const int extra = lead >= 0xF0 && lead < 0xF5   ? 3
                          : lead >= 0xE0                ? 2
                          : lead >= 0xC2 && lead < 0xE0 ? 1
                                                        : 0;
        uint32_t code = lead;
        if (extra > 0 && i + static_cast<size_t>(extra) < size) {
            code = lead & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) code = (code << 6) | (data[i + static_cast<size_t>(k)] & 0x3F);
            i += static_cast<size_t>(extra) + 1;
        } else {
            ++i;
        }
        text += static_cast<wchar_t>(code);
    }
    return text;
}

void KeyDown(uint64_t virtualKey) {
    Message message;
    message.message = WM_KEYDOWN;
    message.wParam = virtualKey;
    ConsoleKeyDown(message);
}

// A key-down with the character the platform queues behind it; the main loop takes it out next.
void Type(wchar_t character) {
    Message typed;
    typed.message = WM_CHAR;
    typed.wParam = static_cast<uint64_t>(character);
    PostMessageToQueue(typed);
    KeyDown(0x41);
    ClearMessageQueue();
}

// The bodies a line spawned take one physics step, then leave the world again.
void StepAndRemoveSpawned(size_t entitiesBefore) {
    if (g_entities.size() == entitiesBefore) return;
    g_dynamicsWorld->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
    for (size_t i = entitiesBefore; i < g_entities.size(); ++i) {
        Entity* entity = g_entities[i];
        if (entity->world && entity->body) entity->world->removeRigidBody(entity->body);
        delete entity->body;
        delete entity->motionState;
        delete entity->shape;
        delete entity;
    }
    g_entities.resize(entitiesBefore);
}

// Joining the pieces, each after its marker, gives the line back, and no piece holds a marker.
void CheckSplit(const std::wstring& line) {
    const std::vector<ConsolePiece> pieces = SplitConsoleLine(line);
    if (pieces.empty() || pieces.front().code != kConsoleText) std::abort();
    std::wstring joined(pieces.front().text);
    for (size_t i = 1; i < pieces.size(); ++i) {
        const int code = pieces[i].code;
        if (code < 0 || code > 99) std::abort();
        joined += L"&#";
        joined += static_cast<wchar_t>(L'0' + code / 10);
        joined += static_cast<wchar_t>(L'0' + code % 10);
        joined += pieces[i].text;
    }
    if (joined != line) std::abort();
    for (const ConsolePiece& piece : pieces) {
        if (SplitConsoleLine(piece.text).size() != 1) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (InitPhysics() < 0) std::abort();
    SetLogSink(ConsolePrint);
    KeyEntry(kDevConsole).code = 0xC0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    g_console = ConsoleState{};
    g_consoleOpen = true;
    ClearMessageQueue();
    const uint8_t colour = data[0] % 8;  // 6 and 7 are not console colours: no marker
    const std::wstring text = Decode(data + 1, size - 1);

    const size_t entitiesBefore = g_entities.size();
    for (const wchar_t c : text) {
        if (c >= 1 && c <= 6) {
            KeyDown(kEditingKeys[c - 1]);
        } else if (c == L'\n') {
            KeyDown(0x0D);
            StepAndRemoveSpawned(entitiesBefore);
        } else if (c == 0x7F) {
            KeyDown(0xC0);  // the console key itself types nothing
        } else {
            Type(c);
        }
        const ConsoleState& con = g_console;
        if (con.cursor < 0 || static_cast<size_t>(con.cursor) > con.inputLine.size()) std::abort();
        if (con.inputLine.size() > kConsoleMaxInput || con.history.size() > kConsoleMaxHistory) std::abort();
    }
    KeyDown(0x0D);
    StepAndRemoveSpawned(entitiesBefore);
    ClearMessageQueue();  // a quit command's message

    ConsolePrint(text, colour);
    if (g_console.outputLines.size() > kConsoleMaxLines) std::abort();
    for (const std::wstring& line : g_console.outputLines) {
        if (line.size() > kConsoleMaxLineLength) std::abort();
        CheckSplit(line);
    }
    CheckSplit(g_console.pendingLine);
    return 0;
}
