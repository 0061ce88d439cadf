// The game-state machine: Escape, pause and the console key by state, with debug mode and the
// console open or shut, and held keys that do not act again.
#include <gtest/gtest.h>

#include "app/app_state_fixture.h"
#include "app/application.h"
#include "input/input.h"

namespace {

// Drives UpdateGameState one call at a time from hand-set globals: the game state, the debug and
// console flags and the keys' button states. The table test gives each case a single update, then
// compares the resulting state, the quit request and the console flag; a second test checks that
// held keys leave the state alone. The key values are bits, so one case can press two keys in the
// same frame, as kEsc | kPauseKey = 3.
enum Keys { kNone = 0, kEsc = 1, kPauseKey = 2, kConsoleKey = 4 };

struct StateCase {
    const char* name;
    int32_t state;
    int keys;
    bool debug, consoleOpen, consoleEnabled;
    int32_t expectedState;
    // A quit shows as a posted message, not as a state: in the rows that expect one, expectedState
    // equals the starting state.
    bool expectedQuit, expectedOpen;
};

TEST_F(AppStateTest, UpdateGameStateTransitions) {
    // The two rows that pair the console key with another pin the order inside the update: Escape
    // and pause obey the console flag as it stood before the toggle, so Escape with a closed
    // console turns 17 into 19 although the console ends open.
    const StateCase cases[] = {
        {"playing, Escape, not debug: quit pending", 17, kEsc, false, false, false, 19, false, false},
        {"playing, Escape, debug: quits at once", 17, kEsc, true, false, true, 17, true, false},
        {"playing, Escape with console open: ignored", 17, kEsc, false, true, true, 17, false, true},
        {"playing, pause", 17, kPauseKey, false, false, false, 21, false, false},
        {"playing, pause with console open: ignored", 17, kPauseKey, true, true, true, 17, false, true},
        {"playing, Escape wins over pause", 17, kEsc | kPauseKey, false, false, false, 19, false, false},
        {"quit pending, Escape quits", 19, kEsc, false, false, false, 19, true, false},
        {"quit pending, pause does nothing", 19, kPauseKey, false, false, false, 19, false, false},
        {"quit pending, Escape with console open: ignored", 19, kEsc, true, true, true, 19, false, true},
        {"paused, Escape, not debug: quit pending", 21, kEsc, false, false, false, 19, false, false},
        {"paused, Escape, debug: quits", 21, kEsc, true, false, true, 21, true, false},
        {"paused, pause resumes", 21, kPauseKey, false, false, false, 17, false, false},
        {"console key opens an enabled console", 17, kConsoleKey, true, false, true, 17, false, true},
        {"console key without the console enabled", 17, kConsoleKey, false, false, false, 17, false, false},
        {"console key closes it in any state", 19, kConsoleKey, true, true, true, 19, false, false},
        {"Escape counts in the frame the console opens", 17, kEsc | kConsoleKey, false, false, true, 19,
         false, true},
        {"pause ignored in the frame the console closes", 17, kPauseKey | kConsoleKey, true, true, true, 17,
         false, false},
        {"other states ignore Escape", 4, kEsc, true, false, false, 4, false, false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInputForTests();
        // Each row starts with an empty queue, so a quit posted by an earlier row cannot count as
        // this one's.
        ClearMessageQueue();
        g_gameState = c.state;
        g_debugMode = c.debug;
        g_consoleOpen = c.consoleOpen;
        g_consoleEnabled = c.consoleEnabled;
        if (c.keys & kEsc) g_keyboard.keys[kSlotEscape].state = kButtonPressed;
        if (c.keys & kPauseKey) KeyEntry(kPause).state = kButtonPressed;
        if (c.keys & kConsoleKey) KeyEntry(kDevConsole).state = kButtonPressed;

        UpdateGameState();
        EXPECT_EQ(g_gameState, c.expectedState);
        EXPECT_EQ(QuitPosted(), c.expectedQuit);
        EXPECT_EQ(g_consoleOpen, c.expectedOpen);
    }
}

// With debug mode off and the console shut, nothing else holds a transition back: if held counted
// as pressed, Escape would turn 17 into 19.
TEST_F(AppStateTest, HeldKeysDoNotRepeatTransitions) {
    g_gameState = kGameStatePlaying;
    g_debugMode = false;
    g_consoleOpen = false;
    g_keyboard.keys[kSlotEscape].state = kButtonHeld;
    KeyEntry(kPause).state = kButtonHeld;
    UpdateGameState();
    EXPECT_EQ(g_gameState, kGameStatePlaying);
}

}  // namespace
