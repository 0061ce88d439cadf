// Gamepad slots: construction, paced reads, connect and disconnect, the stick dead zone, triggers
// and buttons.
#include <cmath>

#include "input_fixture.h"

namespace {

// Feeds made-up controller readings to a slot, moves a virtual clock and checks the connection,
// buttons and sticks that come out. A reading set with SetFakeGamepad shows only once PollGamepad
// runs with a read due, so the tests set the reading, advance the clock, poll, then check.
// AdvanceInputFrame is the separate step that ages button states, from pressed to held and from
// released to up. The slots are globals, so tests that loop over cases reset the input before each
// one.
class GamepadTest : public InputTest {
protected:
    GamepadState& pad = g_gamepads[0];

    // Plugs a controller with this reading into slot 0 and lets one read happen.
    void PlugAndRead(const XInputState& reading) {
        // Counts on a slot whose timer has not started, hence the reset before each call in a
        // loop. Buttons are left as pressed, not held, because no input frame is advanced here.
        SetFakeGamepad(0, &reading);
        PollGamepad(pad);  // first update only starts the timer
        ReadAgain();
    }

    // Moves the clock past the read interval and updates the slot once.
    void ReadAgain() {
        // The one extra unit matters: a read is due only when more than the interval has passed.
        AdvanceVirtualClock(kPadPollInterval + 1);
        PollGamepad(pad);
    }
};

XInputState Stick(int16_t lx, int16_t ly, int16_t rx = 0, int16_t ry = 0) {
    XInputState state;
    state.gamepad.thumbLX = lx;
    state.gamepad.thumbLY = ly;
    state.gamepad.thumbRX = rx;
    state.gamepad.thumbRY = ry;
    return state;
}

}  // namespace

TEST_F(GamepadTest, SlotsStartDisconnectedWithNamedDisabledEntries) {
    const struct {
        PadButton button;
        const char* name;
        // The button's bit in the controller's button word. Triggers have 0 because they arrive as
        // analogue values, not bits.
        uint16_t mask;
    } table[] = {
        {kPadLeftTrigger, "Left Trigger/L2", 0},
        {kPadRightTrigger, "Right Trigger/R2", 0},
        {kPadLeftBumper, "Left Bumper/L1", 0x0100},
        {kPadRightBumper, "Right Bumper/R1", 0x0200},
        {kPadLeftStick, "Left Stick/L3", 0x0040},
        {kPadRightStick, "Right Stick/R3", 0x0080},
        {kPadA, "A/Cross", 0x1000},
        {kPadB, "B/Circle", 0x2000},
        {kPadX, "X/Square", 0x4000},
        {kPadY, "Y/Triangle", 0x8000},
        {kPadDpadUp, "D-Pad Up", 0x0001},
        {kPadDpadDown, "D-Pad Down", 0x0002},
        {kPadDpadLeft, "D-Pad Left", 0x0004},
        {kPadDpadRight, "D-Pad Right", 0x0008},
        {kPadStart, "Start", 0x0010},
        {kPadBack, "Back/Select", 0x0020},
    };
    for (const GamepadState& slot : g_gamepads) {
        EXPECT_FALSE(slot.connected);
        for (const auto& row : table) {
            const InputButton& entry = *slot.buttons[row.button];
            // The pointer table must lead back into the same slot's own entries, not into another
            // slot's.
            EXPECT_EQ(&entry, &slot.entries[row.button]);
            EXPECT_EQ(entry.name, row.name);
            EXPECT_EQ(entry.code, row.mask);
            EXPECT_EQ(entry.state, kButtonDisabled);
            EXPECT_EQ(entry.device, kDeviceGamepad);
            EXPECT_EQ(entry.pressTime, -1);
        }
    }
}

TEST_F(GamepadTest, ReadIsDueOnlyAfterMoreThanTheInterval) {
    const XInputState present;
    SetFakeGamepad(0, &present);
    PollGamepad(pad);
    EXPECT_FALSE(pad.connected);
    AdvanceVirtualClock(kPadPollInterval);
    PollGamepad(pad);
    EXPECT_FALSE(pad.connected);  // exactly the interval: not yet
    // One unit past the interval, counted from the first poll: the poll that came too early must
    // not have restarted the timer.
    AdvanceVirtualClock(1);
    PollGamepad(pad);
    EXPECT_TRUE(pad.connected);
}

TEST_F(GamepadTest, StickDeadZoneFigures) {
    const struct {
        const char* what;
        XInputState reading;
        // The expected values fit a dead zone of 0.4 of full travel with the rest stretched to
        // 0..1: half travel gives (0.5 - 0.4) / 0.6 = 1/6. It goes by the stick's length, not by
        // each axis: the full diagonal has length 1 and keeps 0.7071 on both axes, where a
        // per-axis cut would give about 0.51.
        float leftX, leftY, rightX, rightY;
    } cases[] = {
        {"half right, left stick", Stick(16384, 0), 1.0f / 6.0f, 0, 0, 0},
        {"half up, right stick", Stick(0, 0, 0, 16384), 0, 0, 0, 1.0f / 6.0f},
        {"inside the dead zone", Stick(6554, 0, 0, -6554), 0, 0, 0, 0},
        {"full left", Stick(-32768, 0), -1, 0, 0, 0},
        {"full diagonal", Stick(23170, 23170), 0.7071f, 0.7071f, 0, 0},
        {"full diagonal, right stick down-left", Stick(0, 0, -23170, -23170), 0, 0, -0.7071f, -0.7071f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetInputForTests();
        PlugAndRead(c.reading);
        ASSERT_TRUE(pad.connected);
        EXPECT_NEAR(pad.leftX.delta, c.leftX, 1e-3);
        EXPECT_NEAR(pad.leftY.delta, c.leftY, 1e-3);
        EXPECT_NEAR(pad.rightX.delta, c.rightX, 1e-3);
        EXPECT_NEAR(pad.rightY.delta, c.rightY, 1e-3);
        // After a single read the total equals the delta, since the poll that starts the timer
        // adds nothing.
        EXPECT_NEAR(pad.leftX.total, c.leftX, 1e-3);
    }
}

TEST_F(GamepadTest, UpdatesBetweenReadsReuseTheLastReading) {
    XInputState reading = Stick(16384, 0);
    reading.gamepad.buttons = 0x2000;  // B
    PlugAndRead(reading);
    AdvanceInputFrame();
    ASSERT_EQ(pad.buttons[kPadB]->state, kButtonHeld);

    PollGamepad(pad);  // no read due
    EXPECT_EQ(pad.buttons[kPadB]->state, kButtonHeld);
    EXPECT_NEAR(pad.leftX.delta, 1.0f / 6.0f, 1e-4);
    // Totals grow with every update, not with every read: 1/6 from the read plus 1/6 from the
    // reused reading.
    EXPECT_NEAR(pad.leftX.total, 2.0f / 6.0f, 1e-4);

    // The stick comes back and the button is let go: the next read shows it.
    SetFakeGamepad(0, nullptr);
    // No poll runs between the two settings, so the slot never sees the controller missing and
    // goes straight to a centred stick.
    const XInputState centred;
    SetFakeGamepad(0, &centred);
    ReadAgain();
    EXPECT_EQ(pad.buttons[kPadB]->state, kButtonReleased);
    EXPECT_FLOAT_EQ(pad.leftX.delta, 0);
    AdvanceInputFrame();
    EXPECT_EQ(pad.buttons[kPadB]->state, kButtonUp);
}

TEST_F(GamepadTest, SmallestTriggerTouchPressesAndZeroReleases) {
    XInputState reading;
    reading.gamepad.leftTrigger = 1;
    PlugAndRead(reading);
    EXPECT_EQ(pad.leftTrigger, 1);
    EXPECT_EQ(pad.buttons[kPadLeftTrigger]->state, kButtonPressed);
    // Up rather than disabled: connecting enables the entries that are not pressed too.
    EXPECT_EQ(pad.buttons[kPadRightTrigger]->state, kButtonUp);

    reading.gamepad.leftTrigger = 0;
    reading.gamepad.rightTrigger = 255;
    SetFakeGamepad(0, &reading);
    // No input frame passes in between, so the left trigger goes from pressed straight to
    // released.
    ReadAgain();
    EXPECT_EQ(pad.buttons[kPadLeftTrigger]->state, kButtonReleased);
    EXPECT_EQ(pad.buttons[kPadRightTrigger]->state, kButtonPressed);
    EXPECT_EQ(pad.rightTrigger, 255);
}

TEST_F(GamepadTest, EachButtonBitPressesOnlyItsOwnEntry) {
    // Starts after the triggers, whose code of 0 would set no bit and so press nothing.
    for (int32_t button = kPadLeftBumper; button < kPadButtonCount; ++button) {
        ResetInputForTests();
        XInputState reading;
        reading.gamepad.buttons = g_gamepads[0].entries[button].code;
        PlugAndRead(reading);
        for (int32_t other = 0; other < kPadButtonCount; ++other) {
            EXPECT_EQ(pad.buttons[other]->state, other == button ? kButtonPressed : kButtonUp)
                << pad.buttons[button]->name << " / " << pad.buttons[other]->name;
        }
    }
}

TEST_F(GamepadTest, PluggedInControllerPressesHeldButtonsInTheSameUpdate) {
    XInputState reading;
    // Gives 0xF3FF, which is all the masks in the first test's table combined.
    reading.gamepad.buttons = 0xFFFF & ~0x0C00;  // every defined bit
    reading.gamepad.leftTrigger = reading.gamepad.rightTrigger = 40;
    PollGamepad(pad);  // running without a controller
    AdvanceVirtualClock(kPadPollInterval + 1);
    // This read is due and finds nothing, so the controller arrives at a slot that is already
    // being polled.
    PollGamepad(pad);
    EXPECT_FALSE(pad.connected);
    SetFakeGamepad(0, &reading);
    ReadAgain();
    ASSERT_TRUE(pad.connected);
    // Covers the triggers as well: 40 is above zero, which is enough to press them.
    for (const InputButton* entry : pad.buttons) EXPECT_EQ(entry->state, kButtonPressed) << entry->name;
}

TEST_F(GamepadTest, UnpluggedControllerDisablesItsEntriesKeepsTotalsAndStopsItsSticks) {
    XInputState reading = Stick(32767, 0);
    reading.gamepad.buttons = 0x1000;
    PlugAndRead(reading);
    ASSERT_GT(pad.leftX.delta, 0);
    const float total = pad.leftX.total;
    SetFakeGamepad(0, nullptr);
    ReadAgain();
    EXPECT_FALSE(pad.connected);
    for (const InputButton* entry : pad.buttons) EXPECT_EQ(entry->state, kButtonDisabled);
    AdvanceInputFrame();  // disconnected slots are skipped
    EXPECT_EQ(pad.buttons[kPadA]->state, kButtonDisabled);
    // No read is due here, but the update would still add a leftover delta to the total.
    PollGamepad(pad);
    EXPECT_FLOAT_EQ(pad.leftX.total, total);
    // A stick pushed as the controller went away must not keep the character walking.
    EXPECT_EQ(pad.leftX.delta, 0);
    // With previous caught up to the total, the difference between them is zero as well.
    EXPECT_FLOAT_EQ(pad.leftX.previous, total);
}

// A recording or replay stands between the slots and the controllers: while a reading source is
// set, every read (the update's and the start-up probe's) asks it and never the controller.
TEST_F(GamepadTest, ReadsAskTheReadingSourceInsteadOfTheController) {
    // Static so that the lambda can use them without a capture. They outlive the test body, so
    // both are set again before use in case the test is repeated in one process.
    static uint32_t s_answer = 0;  // what the source answers
    static int s_reads = 0;
    const PadReadingSource source = [](uint32_t index, XInputState* state) -> uint32_t {
        ++s_reads;
        // Answers for slot 0 only, so slot 1 can connect only if its controller is asked directly.
        if (s_answer != 0 || index != 0) return kErrorDeviceNotConnected;
        *state = XInputState{};
        state->gamepad.buttons = 0x2000;  // B
        return 0;
    };
    XInputState controller;
    controller.gamepad.buttons = 0x1000;  // A, on the controller itself
    SetFakeGamepad(0, &controller);
    SetFakeGamepad(1, &controller);
    SetPadReadingSource(source);
    s_answer = 0;
    s_reads = 0;

    ASSERT_EQ(RegisterInputDevices(), 0);
    // The start-up probe asks once per slot, including those without a controller.
    EXPECT_EQ(s_reads, kGamepadSlots);
    EXPECT_TRUE(pad.connected);
    EXPECT_FALSE(g_gamepads[1].connected) << "the controller of slot 1 was asked";
    PollGamepad(pad);
    ReadAgain();
    // B comes from the source and A from the controller, so the pressed button tells which of them
    // was read.
    EXPECT_EQ(pad.buttons[kPadB]->state, kButtonPressed);
    EXPECT_EQ(pad.buttons[kPadA]->state, kButtonUp);

    s_answer = kErrorDeviceNotConnected;  // the source's pad goes away, the controller stays
    ReadAgain();
    EXPECT_FALSE(pad.connected);

    SetPadReadingSource(nullptr);
    // The controller was plugged in all along, so one due read without the source is enough to
    // connect it and press A.
    ReadAgain();
    EXPECT_TRUE(pad.connected);
    EXPECT_EQ(pad.buttons[kPadA]->state, kButtonPressed);
}
