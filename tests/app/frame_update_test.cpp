// The per-frame update: it reads the pads on their own schedule, whether or not a controller event
// came (a button let go and a stick brought back show at the next read instead of sticking), and
// its simulation steps the world only while playing, the same input giving bit-identical bodies
// run after run.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/application.h"
#include "app/play_fixture.h"
#include "core/run_state.h"
#include "input/gamepad.h"
#include "input/input.h"
#include "platform/gamepad.h"
#include "platform/raw_input.h"
#include "platform/system.h"
#include "render/render_fixture.h"

namespace {

class FrameUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        savedState = g_gameState;
        g_gameState = kGameStatePaused;  // nothing but player and camera moves
        UseVirtualClock(true);
        ResetInputForTests();
    }
    void TearDown() override {
        SetFakeGamepad(0, nullptr);
        ResetInputForTests();
        UseVirtualClock(false);
        g_gameState = savedState;
    }

    // One pass of the main loop with an empty message queue, 16 ms after the last.
    static void RunFrame() {
        AdvanceVirtualClock(16);
        UpdateFrame();
        AdvanceInputFrame();
    }

    // A raw record of controller activity through the input handler, as the message drain does.
    static void ControllerEvent() {
        RawInput activity;
        activity.header.type = RIM_TYPEHID;
        Message message;
        message.message = WM_INPUT;
        message.lParam = PostRawInput(activity);
        HandleInputMessage(message);
        ClearMessageQueue();
    }

    int32_t savedState = 0;
};

}  // namespace

TEST_F(FrameUpdateTest, PadLetGoBetweenReadsShowsAtTheNextFrameWithoutAnotherEvent) {
    const GamepadState& pad = g_gamepads[0];
    XInputState pushed;
    pushed.gamepad.buttons = 0x2000;  // B
    pushed.gamepad.thumbLX = 16384;   // half right
    SetFakeGamepad(0, &pushed);
    ControllerEvent();  // the first update starts the timer; the press itself comes next
    AdvanceVirtualClock(kPadPollInterval + 1);
    ControllerEvent();
    ASSERT_TRUE(pad.connected);
    RunFrame();
    RunFrame();
    EXPECT_EQ(pad.buttons[kPadB]->state, kButtonHeld);
    EXPECT_NEAR(pad.leftX.delta, 1.0f / 6.0f, 1e-4);

    // Let go 5 ms after a read: the controller's event comes before the next read is due, so its
    // update still works on the last reading...
    AdvanceVirtualClock(kPadPollInterval + 1);
    ControllerEvent();  // a read, the button still down
    const XInputState resting;
    SetFakeGamepad(0, &resting);
    AdvanceVirtualClock(5);
    ControllerEvent();
    EXPECT_EQ(pad.buttons[kPadB]->state, kButtonHeld);

    // ...and no further event comes: the frame reads the pad all the same.
    AdvanceVirtualClock(11);
    UpdateFrame();
    EXPECT_EQ(pad.buttons[kPadB]->state, kButtonReleased);
    EXPECT_FLOAT_EQ(pad.leftX.delta, 0.0f);
    AdvanceInputFrame();
    RunFrame();
    EXPECT_EQ(pad.buttons[kPadB]->state, kButtonUp);
    EXPECT_FLOAT_EQ(pad.leftX.delta, 0.0f);
}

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
