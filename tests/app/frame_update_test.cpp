// The per-frame update reads the pads on their own schedule, whether or not a controller event
// came: a button let go and a stick brought back show at the next read instead of sticking.
#include <gtest/gtest.h>

#include "app/application.h"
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
