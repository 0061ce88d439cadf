// Raw mouse and keyboard records through the message handler, the mouse table and its deltas,
// controller activity, and device registration.
#include "core/log_capture.h"
#include "input_fixture.h"

// Sends mouse, keyboard and controller records through the fixture's Feed helpers into
// HandleInputMessage and reads the global tables afterwards. Mouse totals and button states change
// while a record is handled, but the deltas are worked out only by AdvanceInputFrame, as the
// change in the totals since the advance before. Tests that loop over cases reset the tables
// first, because totals and states would otherwise carry over. The last two tests go on to the
// pads, whose slots are filled by fakes set before the call that reads them.
TEST_F(InputTest, MouseMotionAddsUpAndBecomesDeltasAtTheAdvance) {
    FeedMouse(3, -2);
    FeedMouse(10, 5);
    FeedMouse(-1, 1);
    EXPECT_FLOAT_EQ(g_mouse.totalX, 12);
    EXPECT_FLOAT_EQ(g_mouse.totalY, 4);
    EXPECT_FLOAT_EQ(g_mouse.deltaX, 0);  // deltas only move at the frame advance
    AdvanceInputFrame();
    EXPECT_FLOAT_EQ(g_mouse.deltaX, 12);
    EXPECT_FLOAT_EQ(g_mouse.deltaY, 4);
    FeedMouse(-2, 0);
    AdvanceInputFrame();
    EXPECT_FLOAT_EQ(g_mouse.deltaX, -2);
    EXPECT_FLOAT_EQ(g_mouse.deltaY, 0);
    AdvanceInputFrame();  // a frame without events
    EXPECT_FLOAT_EQ(g_mouse.deltaX, 0);
    EXPECT_FLOAT_EQ(g_mouse.totalX, 10);
}

TEST_F(InputTest, WheelTravelCountsOnlyWithTheWheelFlag) {
    const struct {
        uint16_t flags;
        // The record's field is unsigned, so -120 travels as 65416 and has to be read back as a
        // signed 16-bit number; otherwise scrolling towards the user would add 65416.
        uint16_t data;
        float wheel;
    } cases[] = {
        {RI_MOUSE_WHEEL, 120, 120},                           // away from the user
        {RI_MOUSE_WHEEL, static_cast<uint16_t>(-120), -120},  // towards the user
        {0, 120, 0},                                          // data without the flag
        {RI_MOUSE_LEFT_BUTTON_DOWN, 120, 0},
    };
    for (const auto& c : cases) {
        // With the totals back at zero, one record and one advance make the total and the delta
        // equal, so one expected value serves both.
        ResetInputForTests();
        FeedMouse(0, 0, c.flags, c.data);
        AdvanceInputFrame();
        EXPECT_FLOAT_EQ(g_mouse.totalWheel, c.wheel) << c.flags;
        EXPECT_FLOAT_EQ(g_mouse.deltaWheel, c.wheel) << c.flags;
    }
}

TEST_F(InputTest, MouseButtonFlagsDriveTheirOwnEntries) {
    const struct {
        uint16_t flags;
        ButtonState left, middle, right;
    } cases[] = {
        {RI_MOUSE_LEFT_BUTTON_DOWN, kButtonPressed, kButtonUp, kButtonUp},
        {RI_MOUSE_LEFT_BUTTON_UP, kButtonReleased, kButtonUp, kButtonUp},
        {RI_MOUSE_MIDDLE_BUTTON_DOWN, kButtonUp, kButtonPressed, kButtonUp},
        {RI_MOUSE_MIDDLE_BUTTON_UP, kButtonUp, kButtonReleased, kButtonUp},
        {RI_MOUSE_RIGHT_BUTTON_DOWN, kButtonUp, kButtonUp, kButtonPressed},
        {RI_MOUSE_RIGHT_BUTTON_UP, kButtonUp, kButtonUp, kButtonReleased},
        // Down and up of one button in one event: the press wins.
        {RI_MOUSE_RIGHT_BUTTON_DOWN | RI_MOUSE_RIGHT_BUTTON_UP, kButtonUp, kButtonUp, kButtonPressed},
        {RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_MIDDLE_BUTTON_UP, kButtonPressed, kButtonReleased, kButtonUp},
    };
    for (const auto& c : cases) {
        ResetInputForTests();
        // An up flag on a button that is already up still gives released, the same transition as
        // for keys.
        FeedMouse(0, 0, c.flags);
        EXPECT_EQ(g_mouse.left.state, c.left) << std::hex << c.flags;
        EXPECT_EQ(g_mouse.middle.state, c.middle) << std::hex << c.flags;
        // The case with both right-button flags fixes their order: release and then press ends in
        // pressed, while press and then release would end in released.
        EXPECT_EQ(g_mouse.right.state, c.right) << std::hex << c.flags;
    }
}

TEST_F(InputTest, MouseTableStartsUpWithNamesAndFlags) {
    const struct {
        const InputButton* entry;
        const char* name;
        uint16_t down, up;
    } cases[] = {{&g_mouse.left, "Left Mouse Button", 0x0001, 0x0002},
                 {&g_mouse.middle, "Middle Mouse Button", 0x0010, 0x0020},
                 {&g_mouse.right, "Right Mouse Button", 0x0004, 0x0008}};
    for (int32_t i = 0; i < 3; ++i) {
        // The list holds pointers to the named entries, in the order left, middle, right. The flag
        // values run in another order, with right (0x0004) before middle (0x0010).
        EXPECT_EQ(g_mouse.list[i], cases[i].entry);
        EXPECT_EQ(cases[i].entry->name, cases[i].name);
        EXPECT_EQ(cases[i].entry->downCode, cases[i].down);
        // For a mouse button, code holds the up flag and downCode the down flag.
        EXPECT_EQ(cases[i].entry->code, cases[i].up);
        EXPECT_EQ(cases[i].entry->state, kButtonUp);
        EXPECT_EQ(cases[i].entry->device, kDeviceMouse);
        EXPECT_EQ(cases[i].entry->pressTime, -1);
    }
}

TEST_F(InputTest, OnlyKeyDownAndKeyUpRecordsChangeKeyStates) {
    const struct {
        uint32_t message;
        ButtonState state;
    } cases[] = {{WM_KEYDOWN, kButtonPressed},
                 {WM_KEYUP, kButtonReleased},
                 {WM_SYSKEYDOWN, kButtonUp},
                 {WM_SYSKEYUP, kButtonUp},
                 {WM_CHAR, kButtonUp}};
    for (const auto& c : cases) {
        ResetInputForTests();
        // The reset drops the bound codes. Without this call no entry would carry 0x50, so the
        // first two cases would fail and the other three would pass without testing anything.
        BindKeys();
        FeedKey(0x50, c.message);
        EXPECT_EQ(KeyEntry(kPause).state, c.state) << std::hex << c.message;
    }
}

TEST_F(InputTest, KeyDownMessageWithTheConsoleClosedChangesNoKey) {
    Message message;
    message.message = WM_KEYDOWN;
    message.wParam = 0x1B;
    // This message carries its key in wParam and has no raw record behind it; the handler answers
    // 0 and leaves the key table to WM_INPUT.
    EXPECT_EQ(HandleInputMessage(message), 0);
    EXPECT_EQ(g_keyboard.keys[kSlotEscape].state, kButtonUp);
}

TEST_F(InputTest, UnreadableRecordIsDroppedWithAFailureCode) {
    Message message;
    message.message = WM_INPUT;
    message.lParam = 0x7FFFFFFF;  // no such record
    // Failures are negative, as in any HRESULT, so the test does not depend on the exact code.
    EXPECT_LT(HandleInputMessage(message), 0);
    EXPECT_FLOAT_EQ(g_mouse.totalX, 0);
}

TEST_F(InputTest, ControllerActivityUpdatesAllFourSlots) {
    XInputState held;
    held.gamepad.buttons = 0x1000;  // A
    SetFakeGamepad(0, &held);
    SetFakeGamepad(3, &held);
    FeedControllerActivity();  // starts the slots' timers
    // One past the interval, so the second record finds the poll due whether or not the limit
    // itself counts.
    AdvanceVirtualClock(kPadPollInterval + 1);
    FeedControllerActivity();
    // The record names no pad, so one record has to serve the first and the last slot alike; the
    // two between have no fake and stay unconnected.
    for (const int32_t slot : {0, 3}) {
        EXPECT_TRUE(g_gamepads[slot].connected) << slot;
        EXPECT_EQ(g_gamepads[slot].buttons[kPadA]->state, kButtonPressed) << slot;
    }
    EXPECT_FALSE(g_gamepads[1].connected);
    EXPECT_FALSE(g_gamepads[2].connected);
}

TEST_F(InputTest, RegistrationProbesThePadSlotsAndBindsKeys) {
    XInputState present;
    SetFakeGamepad(2, &present);
    // Set before InitInput and not followed by BindKeys here, so the name "Pause" below shows that
    // InitInput binds the keys itself.
    g_keyBindings[kPause] = 0x13;
    LogCapture captured;
    ASSERT_EQ(InitInput(), 0);
    for (int32_t slot = 0; slot < kGamepadSlots; ++slot) {
        EXPECT_EQ(g_gamepads[slot].index, slot);
        EXPECT_EQ(g_gamepads[slot].connected, slot == 2) << slot;
        const ButtonState expected = slot == 2 ? kButtonUp : kButtonDisabled;
        // An empty slot has its buttons disabled, a state that ignores presses, and a connected
        // one starts with them up.
        for (const InputButton* entry : g_gamepads[slot].buttons) EXPECT_EQ(entry->state, expected);
    }
    EXPECT_EQ(KeyEntry(kPause).name, "Pause");
    ASSERT_FALSE(captured.Lines().empty());
    // Earlier output may still share the line; ours closes it.
    const std::wstring expected = L"&#00Initializing RID objects...&#01 done!";
    const std::wstring& line = captured.Lines().back();
    // Must stop the test on a short line: the unsigned subtraction below would wrap round and
    // substr would throw.
    ASSERT_GE(line.size(), expected.size());
    EXPECT_EQ(line.substr(line.size() - expected.size()), expected);
}
