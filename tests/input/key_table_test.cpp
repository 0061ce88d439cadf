// The five-state button transitions, the keyboard table and its bindings.
#include "input_fixture.h"

namespace {

// Drives the keyboard table at two levels. The transition test puts a state straight into one
// entry and applies one step to it, while the later tests send key records through the message
// handler and look at the entries whose code matches. Key codes get into the binding entries only
// through BindKeys, so a test that changes g_keyBindings or resets the tables has to call it
// before feeding keys. States change as soon as a record is handled; pressed becomes held, and
// released becomes up, only at AdvanceInputFrame.
enum class Step { kPress, kRelease, kAdvance };

struct TransitionCase {
    ButtonState from;
    Step step;
    ButtonState to;
};

// Applies one step to the Enter entry, the way the frame loop would.
void Apply(Step step) {
    switch (step) {
        case Step::kPress:
            PressButton(g_keyboard.keys[kSlotEnter]);
            break;
        case Step::kRelease:
            ReleaseButton(g_keyboard.keys[kSlotEnter]);
            break;
        // Takes no entry, unlike the two calls above: it runs the whole frame step, of which the
        // test reads only the Enter entry.
        case Step::kAdvance:
            AdvanceInputFrame();
            break;
    }
}

}  // namespace

TEST_F(InputTest, EveryStateMovesAsTheTransitionTableSays) {
    // Five states by three steps give fifteen rows, so a new state or step needs its own rows
    // here.
    const TransitionCase cases[] = {
        {kButtonDisabled, Step::kPress, kButtonDisabled},
        {kButtonDisabled, Step::kRelease, kButtonDisabled},
        {kButtonDisabled, Step::kAdvance, kButtonDisabled},
        {kButtonUp, Step::kPress, kButtonPressed},
        {kButtonUp, Step::kRelease, kButtonReleased},
        {kButtonUp, Step::kAdvance, kButtonUp},
        {kButtonPressed, Step::kPress, kButtonPressed},
        {kButtonPressed, Step::kRelease, kButtonReleased},
        {kButtonPressed, Step::kAdvance, kButtonHeld},
        {kButtonHeld, Step::kPress, kButtonHeld},
        {kButtonHeld, Step::kRelease, kButtonReleased},
        {kButtonHeld, Step::kAdvance, kButtonHeld},
        {kButtonReleased, Step::kPress, kButtonPressed},
        {kButtonReleased, Step::kRelease, kButtonReleased},
        {kButtonReleased, Step::kAdvance, kButtonUp},
    };
    for (const TransitionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << int(c.from) << " step " << int(c.step));
        InputButton& entry = g_keyboard.keys[kSlotEnter];
        entry.state = c.from;
        // A marker unlike -1 and unlike the clock, which the fixture has moved on by 1000, so an
        // untouched time can be told from a rewritten one.
        entry.pressTime = 7;
        Apply(c.step);
        EXPECT_EQ(entry.state, c.to);
        // Only a move into pressed stamps the time, and only an advanced release clears it.
        const bool stamped = c.to == kButtonPressed && c.from != kButtonDisabled;
        const bool cleared = c.from == kButtonReleased && c.step == Step::kAdvance;
        // A press on an entry that is already pressed counts as stamped and takes the new time,
        // whereas a press on a held entry keeps the 7.
        EXPECT_EQ(entry.pressTime, stamped ? InputClock() : cleared ? -1 : 7);
    }
}

TEST_F(InputTest, KeyDownUpDownWithinOneFrameEndsPressedWithTheLatestTime) {
    InputButton& space = g_keyboard.keys[kSlotSpace];
    FeedKey(0x20, WM_KEYDOWN);
    AdvanceVirtualClock(5);
    FeedKey(0x20, WM_KEYUP);
    EXPECT_EQ(space.state, kButtonReleased);  // passes the active test for this frame only
    AdvanceVirtualClock(5);
    FeedKey(0x20, WM_KEYDOWN);
    EXPECT_EQ(space.state, kButtonPressed);
    // The clock moved on by 5 twice since the first press, so a time kept from that press would
    // fail here.
    EXPECT_EQ(space.pressTime, InputClock());
}

TEST_F(InputTest, HeldKeyIgnoresRepeatsAndReleaseLastsOneFrame) {
    InputButton& escape = g_keyboard.keys[kSlotEscape];
    FeedKey(0x1B, WM_KEYDOWN);
    const int32_t pressedAt = escape.pressTime;
    // Needed before the repeat: it turns pressed into held. A second key-down on an entry still in
    // pressed would stamp a new time, and the comparison with pressedAt would fail.
    AdvanceInputFrame();
    AdvanceVirtualClock(30);
    FeedKey(0x1B, WM_KEYDOWN);
    EXPECT_EQ(escape.state, kButtonHeld);
    EXPECT_EQ(escape.pressTime, pressedAt);
    // The release only marks the entry; the time stays until the next advance sets the state to up
    // and the time to -1.
    FeedKey(0x1B, WM_KEYUP);
    AdvanceInputFrame();
    EXPECT_EQ(escape.state, kButtonUp);
    EXPECT_EQ(escape.pressTime, -1);
}

TEST_F(InputTest, KeyboardTableStartsWithFixedKeysAndUnsetBindings) {
    // The fixture has already bound the keys, so a second reset is needed to see the table before
    // any BindKeys.
    ResetInputForTests();
    const struct {
        KeySlot slot;
        uint16_t code;
        const char* name;
    } fixed[] = {{kSlotEnter, 0x0D, "Enter"},          {kSlotEscape, 0x1B, "Esc"},
                 {kSlotLeftShift, 0xA0, "Left Shift"}, {kSlotLeftCtrl, 0xA2, "Left Ctrl"},
                 {kSlotLeftAlt, 0xA4, "Left Alt"},     {kSlotSpace, 0x20, "Space"}};
    for (const auto& key : fixed) {
        const InputButton& entry = g_keyboard.keys[key.slot];
        EXPECT_EQ(entry.code, key.code);
        EXPECT_EQ(entry.name, key.name);
    }
    for (const InputButton& entry : g_keyboard.keys) {
        EXPECT_EQ(entry.state, kButtonUp);
        EXPECT_EQ(entry.device, kDeviceKeyboard);
        // A fresh keyboard entry holds 0 here, not the -1 that an advanced release leaves or that
        // the mouse entries start with.
        EXPECT_EQ(entry.pressTime, 0);
    }
    // The six fixed keys take slots 0 to 5; from 6 on, code 0 marks a slot with no key until
    // BindKeys fills the bound ones.
    for (int32_t slot = 6; slot < kKeyboardSlots; ++slot) EXPECT_EQ(g_keyboard.keys[slot].code, 0) << slot;
}

TEST_F(InputTest, BindKeysNamesAndPlacesEveryBinding) {
    const struct {
        Binding binding;
        KeySlot slot;
        const char* name;
    } bindings[] = {{kForward, kSlotForward, "W"},
                    {kBackward, kSlotBackward, "S"},
                    {kLeft, kSlotLeft, "A"},
                    {kRight, kSlotRight, "D"},
                    {kSprint, kSlotSprint, "Left Shift"},
                    {kJump, kSlotJump, "Space"},
                    {kAction, kSlotAction, "E"},
                    {kDevConsole, kSlotDevConsole, "OEM3 (~`)"},
                    {kSnapshot, kSlotSnapshot, "F12"},
                    {kPause, kSlotPause, "P"}};
    for (const auto& b : bindings) {
        // Compares addresses: KeyEntry has to return a reference into the table, since other tests
        // set states through it.
        EXPECT_EQ(&KeyEntry(b.binding), &g_keyboard.keys[b.slot]);
        EXPECT_EQ(KeyEntry(b.binding).name, b.name);
        // The entry's code is 16 bits wide and the binding 32, so this equality holds only for
        // values up to 0xFFFF, as the defaults are.
        EXPECT_EQ(KeyEntry(b.binding).code, g_keyBindings[b.binding]);
    }
}

TEST_F(InputTest, DefaultJumpBindingMovesWithTheSpaceKey) {
    // Code 0x20 belongs both to the fixed Space key and to the default jump binding, so one record
    // has to show under both slot names.
    FeedKey(0x20, WM_KEYDOWN);
    EXPECT_EQ(g_keyboard.keys[kSlotSpace].state, kButtonPressed);
    EXPECT_EQ(KeyEntry(kJump).state, kButtonPressed);
}

TEST_F(InputTest, TwoBindingsOnOneCodeBothReact) {
    g_keyBindings[kAction] = 0x57;  // same key as kForward
    // The table keeps its own copy of each code, so without this call the action entry would still
    // answer to 0x45. One record must then reach both entries, which rules out stopping at the
    // first match.
    BindKeys();
    FeedKey(0x57, WM_KEYDOWN);
    EXPECT_EQ(KeyEntry(kForward).state, kButtonPressed);
    EXPECT_EQ(KeyEntry(kAction).state, kButtonPressed);
    FeedKey(0x57, WM_KEYUP);
    EXPECT_EQ(KeyEntry(kForward).state, kButtonReleased);
    EXPECT_EQ(KeyEntry(kAction).state, kButtonReleased);
}

// A binding keeps the low 16 bits of its value; its name comes from the whole value. Every key
// code a keyboard can send (0 to 0xFF) is tried, and only the expected one may press the entry.
TEST_F(InputTest, BindingKeepsTheLowSixteenBitsOfItsValue) {
    const struct {
        int32_t value;
        uint16_t code;
        const char* name;
        int32_t pressedBy;  // the one key that presses it, or -1 for none
    } cases[] = {
        {0x57, 0x57, "W", 0x57},   {0x10057, 0x57, "???", 0x57},  // the high bits only cost the name
        {0x1C0, 0x1C0, "???", -1},                                // no keyboard sends such a code
        {0x10000, 0, "???", -1},  // code 0 is the spare entries' code: matches nothing
        {0, 0, "???", -1},         {-1, 0xFFFF, "???", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "value 0x" << c.value);
        // Puts the entry back to up, as the keys pressed for the previous case are never released.
        ResetInputForTests();
        g_keyBindings[kForward] = c.value;
        BindKeys();
        EXPECT_EQ(KeyEntry(kForward).code, c.code);
        EXPECT_STREQ(KeyEntry(kForward).name.c_str(), c.name);
        int32_t pressedBy = -1;
        for (int32_t key = 0; key <= 0xFF; ++key) {
            // Key 0 is fed as well. It equals the code of the spare slots and of a binding cut
            // down to 0, yet must press none of them.
            FeedKey(static_cast<uint16_t>(key), WM_KEYDOWN);
            // The entry stays pressed once hit, so the test on pressedBy keeps the first key. For
            // 0x10057 the low half is 0x57: the loop records 0x57, and 0x58 and later keys leave
            // it. For -1 the code is 0xFFFF, beyond the last key fed, so pressedBy stays -1.
            if (KeyEntry(kForward).state != kButtonUp && pressedBy < 0) pressedBy = key;
        }
        EXPECT_EQ(pressedBy, c.pressedBy);
        // Spare slots hold no key either.
        for (int32_t slot = 6; slot < 10; ++slot) EXPECT_EQ(g_keyboard.keys[slot].state, kButtonUp);
    }
}

TEST_F(InputTest, BindKeysLeavesStatesAlone) {
    // A rebind can come while a key is down; the state set here has to survive it.
    KeyEntry(kPause).state = kButtonHeld;
    BindKeys();
    EXPECT_EQ(KeyEntry(kPause).state, kButtonHeld);
}
