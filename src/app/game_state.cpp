// The game-state machine, tested once per frame: Escape asks before quitting (or quits at once in
// debug mode), pause toggles playing and paused, and the console key opens and shuts the console.
#include "app/application.h"
#include "console/console.h"
#include "core/config.h"
#include "input/input.h"
#include "platform/win32.h"

namespace {

bool IsPressed(const InputButton& entry) {
    return entry.state == kButtonPressed;
}

// Escape while playing or paused: debug mode quits at once, otherwise the quit waits for a
// second Escape.
void QuitOrAskFirst() {
    if (g_debugMode) {
        PostQuitMessage(0);
    } else {
        g_gameState = kGameStateQuitPending;
    }
}

}  // namespace

// The game-state machine: Escape, pause and the console key, tested once per frame.
void UpdateGameState() {
    const bool escape = IsPressed(g_keyboard.keys[kSlotEscape]) && !g_consoleOpen;
    const bool pause = IsPressed(KeyEntry(kPause)) && !g_consoleOpen;

    switch (g_gameState) {
        case kGameStatePlaying:
            if (escape) {
                QuitOrAskFirst();
            } else if (pause) {
                g_gameState = kGameStatePaused;
            }
            break;
        case kGameStateQuitPending:
            if (escape) PostQuitMessage(0);
            break;
        case kGameStatePaused:
            if (escape) {
                QuitOrAskFirst();
            } else if (pause) {
                g_gameState = kGameStatePlaying;
            }
            break;
        default:
            break;
    }

    // After the state tests, so a press in the frame the console opens still counts.
    if (IsPressed(KeyEntry(kDevConsole)) && g_consoleEnabled) g_consoleOpen = !g_consoleOpen;
}
