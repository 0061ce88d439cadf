// The game-state machine (Escape, pause, console key by state, debug mode and console) and the
// developer keys of the main window procedure.
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/camera.h"
#include "console/console.h"
#include "core/config.h"
#include "input/input.h"
#include "platform/win32.h"
#include "world/entity.h"

namespace {

enum Keys { kNone = 0, kEsc = 1, kPauseKey = 2, kConsoleKey = 4 };

// Whether a WM_QUIT is waiting; empties the queue.
bool QuitPosted() {
    bool quit = false;
    Message message;
    while (PeekMessage(&message)) quit = quit || message.message == WM_QUIT;
    return quit;
}

class AppStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearMessageQueue();
        ResetInputForTests();
        saved = {g_gameState,   g_debugMode,   g_consoleOpen, g_consoleEnabled,
                 g_showOverlay, g_overlayPage, g_debugView};
    }
    void TearDown() override {
        ClearMessageQueue();
        ResetInputForTests();
        g_gameState = saved.state;
        g_debugMode = saved.debug;
        g_consoleOpen = saved.open;
        g_consoleEnabled = saved.enabled;
        g_showOverlay = saved.overlay;
        g_overlayPage = saved.page;
        g_debugView = saved.view;
        g_camera.target = nullptr;
    }
    struct Saved {
        int32_t state;
        bool debug, open, enabled, overlay;
        int32_t page;
        bool view;
    } saved{};
};

struct StateCase {
    const char* name;
    int32_t state;
    int keys;
    bool debug, consoleOpen, consoleEnabled;
    int32_t expectedState;
    bool expectedQuit, expectedOpen;
};

TEST_F(AppStateTest, UpdateGameStateTransitions) {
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

TEST_F(AppStateTest, HeldKeysDoNotRepeatTransitions) {
    g_gameState = kGameStatePlaying;
    g_debugMode = false;
    g_consoleOpen = false;
    g_keyboard.keys[kSlotEscape].state = kButtonHeld;
    KeyEntry(kPause).state = kButtonHeld;
    UpdateGameState();
    EXPECT_EQ(g_gameState, kGameStatePlaying);
}

int64_t KeyDown(uint64_t key) {
    return MainWindowProc(nullptr, WM_KEYDOWN, key, 0);
}

TEST_F(AppStateTest, FunctionKeysToggleSwitchesOnlyWhileConsoleIsShut) {
    g_consoleOpen = false;
    g_showOverlay = false;
    g_debugView = false;
    g_overlayPage = 0;
    KeyDown(0x75);
    EXPECT_TRUE(g_showOverlay);
    KeyDown(0x77);
    KeyDown(0x77);
    KeyDown(0x77);  // auto-repeat acts every time
    EXPECT_TRUE(g_debugView);
    KeyDown(0x76);
    EXPECT_EQ(g_overlayPage, 1);
    KeyDown(0x76);
    EXPECT_EQ(g_overlayPage, 0);

    g_consoleOpen = true;
    KeyDown(0x75);
    KeyDown(0x76);
    KeyDown(0x77);
    EXPECT_TRUE(g_showOverlay);
    EXPECT_EQ(g_overlayPage, 0);
    EXPECT_TRUE(g_debugView);
}

TEST_F(AppStateTest, FKeyAttachesOrDetachesTheCameraAndSetsTheState) {
    Entity player;
    Entity* const previousControlled = g_controlledEntity;
    g_controlledEntity = &player;
    g_consoleOpen = false;

    g_gameState = kGameStateQuitPending;
    g_camera.target = nullptr;
    KeyDown(0x46);
    EXPECT_EQ(g_gameState, kGameStatePlaying);
    EXPECT_EQ(g_camera.target, &player);
    EXPECT_FLOAT_EQ(g_camera.offset.y, 0.26f);

    KeyDown(0x46);
    EXPECT_EQ(g_gameState, kGameStatePaused);
    EXPECT_EQ(g_camera.target, nullptr);

    g_consoleOpen = true;
    KeyDown(0x46);
    EXPECT_EQ(g_gameState, kGameStatePaused);
    EXPECT_EQ(g_camera.target, nullptr);
    g_controlledEntity = previousControlled;
}

TEST_F(AppStateTest, DestroyPostsQuit) {
    EXPECT_EQ(MainWindowProc(nullptr, WM_DESTROY, 0, 0), 0);
    EXPECT_TRUE(QuitPosted());
}

}  // namespace
