// The world inside the frame: stepped only while playing, R through the window procedure in any
// state, and the same input giving bit-identical bodies run after run.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/play_fixture.h"

namespace {

using WorldFrameTest = PlayTest;

TEST_F(WorldFrameTest, PausedWorldStandsStillAndPlayResumesIt) {
    Frames(30);
    const Float3 falling = PositionOf(*g_entities[8]);
    const double phase = g_platformTime;
    ASSERT_GT(falling.y, 50.0f);
    for (int32_t state : {kGameStatePaused, kGameStateQuitPending}) {
        g_gameState = state;
        Frames(30);
        EXPECT_EQ(PositionOf(*g_entities[8]).y, falling.y) << state;
        EXPECT_EQ(g_platformTime, phase) << state;
    }
    g_gameState = kGameStatePlaying;
    Frames(1);
    EXPECT_LT(PositionOf(*g_entities[8]).y, falling.y);
    EXPECT_GT(g_platformTime, phase);
}

TEST_F(WorldFrameTest, RReturnsEveryBodyAtOnceAlsoWhilePaused) {
    Frames(90);
    for (int32_t state : {kGameStatePaused, kGameStatePlaying}) {
        SCOPED_TRACE(state);
        g_gameState = state;
        MainWindowProc(nullptr, WM_KEYDOWN, 0x52, 0);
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
        Frames(30);
    }
    // With the console open R is the console's key.
    g_consoleOpen = true;
    MainWindowProc(nullptr, WM_KEYDOWN, 0x52, 0);
    EXPECT_NE(PositionOf(*g_entities[7]).y, 40.0f);
}

// Every body's transform and its motion state's, byte for byte.
std::vector<unsigned char> Snapshot() {
    std::vector<unsigned char> bytes;
    auto add = [&](const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    for (const Entity* e : g_entities) {
        btTransform shown;
        e->motionState->getWorldTransform(shown);
        add(&shown, sizeof(shown));
        add(&e->body->getWorldTransform(), sizeof(btTransform));
        add(&e->body->getLinearVelocity(), sizeof(btVector3));
    }
    return bytes;
}

// A busy minute of play from a fresh world: walking, sprinting, turning the view, jumping,
// spawning a pile of cubes, a pause and a reset.
std::vector<unsigned char> PlayScript() {
    ShutdownPhysics();
    InitPhysics();
    CreateStartingScene();
    ResetInputForTests();
    ResetCameraForTests();
    ResetPlayerForTests();
    StartPlayer();
    g_gameState = kGameStatePlaying;
    for (int frame = 1; frame <= 600; ++frame) {
        HoldKey(kForward, frame > 20 && frame < 300);
        HoldKey(kSprint, frame > 100 && frame < 150);
        HoldKey(kJump, frame % 97 == 0);
        HoldKey(kRight, frame > 350 && frame < 420);
        g_mouse.deltaX = (frame % 50 < 10) ? 7.0f : 0.0f;
        if (frame == 200) SpawnObjects(L"cube", 20, {1, 2, 1});
        if (frame == 400) g_gameState = kGameStatePaused;
        if (frame == 430) g_gameState = kGameStatePlaying;
        if (frame == 500) ResetAllEntities();
        UpdateSimulation(frame % 3 == 0 ? 0.02 : 1.0 / 60);
    }
    return Snapshot();
}

TEST_F(WorldFrameTest, TheSameInputGivesBitIdenticalBodiesRunAfterRun) {
    const std::vector<unsigned char> first = PlayScript();
    const std::vector<unsigned char> second = PlayScript();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(first.size(), 30 * (2 * sizeof(btTransform) + sizeof(btVector3)));
    EXPECT_TRUE(std::memcmp(first.data(), second.data(), first.size()) == 0);
}

}  // namespace
