// The main window's procedure: the developer keys while the console is shut (F6, F7, F8 and F, the
// camera with the game state), R returning every body in any state, and a destroyed window quitting.
#include <gtest/gtest.h>

#include "app/app_state_fixture.h"
#include "app/application.h"
#include "app/camera.h"
#include "app/play_fixture.h"
#include "world/entity.h"

namespace {

// Calls the window procedure directly with no window and a zero lParam, so a key acts before the
// call returns and no message loop has to run.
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
    // Three toggles from false go true, false, true, so the view ends on.
    KeyDown(0x77);
    KeyDown(0x77);
    KeyDown(0x77);  // auto-repeat acts every time
    EXPECT_TRUE(g_debugView);
    // The page goes 0, 1, 0: the second press wraps round.
    KeyDown(0x76);
    EXPECT_EQ(g_overlayPage, 1);
    KeyDown(0x76);
    EXPECT_EQ(g_overlayPage, 0);

    // The switches keep their values from above, so a key that still acted would flip one of them.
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
    // The player lives on this test's stack, so the global pointer has to be put back before the
    // test returns or it would dangle.
    Entity* const previousControlled = g_controlledEntity;
    g_controlledEntity = &player;
    g_consoleOpen = false;

    // Starting from neither playing nor paused shows that attaching sets the state outright.
    g_gameState = kGameStateQuitPending;
    g_camera.target = nullptr;
    KeyDown(0x46);
    EXPECT_EQ(g_gameState, kGameStatePlaying);
    EXPECT_EQ(g_camera.target, &player);
    EXPECT_FLOAT_EQ(g_camera.offset.y, 0.26f);

    KeyDown(0x46);
    EXPECT_EQ(g_gameState, kGameStatePaused);
    EXPECT_EQ(g_camera.target, nullptr);

    // The camera is detached here, so an F that got through would attach it and resume play.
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

using WorldFrameTest = PlayTest;

TEST_F(WorldFrameTest, RReturnsEveryBodyAtOnceAlsoWhilePaused) {
    // Lets the bodies move off their starts, so that the reset has something to undo.
    Frames(90);
    for (int32_t state : {kGameStatePaused, kGameStatePlaying}) {
        SCOPED_TRACE(state);
        g_gameState = state;
        MainWindowProc(nullptr, WM_KEYDOWN, 0x52, 0);
        // No frame runs between the key and this loop, so the positions must match the starts
        // exactly, without tolerance.
        for (const Entity* e : g_entities) {
            const btVector3& start = e->startTransform.getOrigin();
            const Float3 p = PositionOf(*e);
            EXPECT_EQ(p.x, start.x());
            EXPECT_EQ(p.y, start.y());
            EXPECT_EQ(p.z, start.z());
        }
        if (state == kGameStatePaused) {
            Frames(20);
            EXPECT_EQ(PositionOf(*g_entities[7]).y, 40.0f) << "a reset box in mid-air stays";
            g_gameState = kGameStatePlaying;
        }
        // Play moves the bodies away again, for the second pass and then for the last check, which
        // needs box 7 off its starting height of 40.
        Frames(30);
    }
    // With the console open R is the console's key.
    g_consoleOpen = true;
    MainWindowProc(nullptr, WM_KEYDOWN, 0x52, 0);
    EXPECT_NE(PositionOf(*g_entities[7]).y, 40.0f);
}

}  // namespace
