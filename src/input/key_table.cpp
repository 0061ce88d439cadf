// The keyboard table with its fixed keys and bindings, the five-state button transitions and the
// end-of-frame advance of every device's entries.
#include "core/config.h"
#include "input/gamepad.h"
#include "input/input.h"
#include "platform/system.h"

KeyboardState g_keyboard = [] {
    KeyboardState keyboard;
    BuildKeyboard(keyboard);
    return keyboard;
}();

namespace {

// Slot of each binding, in Binding order.
constexpr KeySlot kBindingSlots[kBindingCount] = {kSlotForward,  kSlotBackward, kSlotLeft,   kSlotRight,
                                                  kSlotSprint,   kSlotJump,     kSlotAction, kSlotDevConsole,
                                                  kSlotSnapshot, kSlotPause};

// The end-of-frame rule for one entry: pressed becomes held, released becomes up.
void AdvanceButton(InputButton& entry) {
    if (entry.state == kButtonPressed) {
        entry.state = kButtonHeld;
    } else if (entry.state == kButtonReleased) {
        entry.state = kButtonUp;
        entry.pressTime = -1;
    }
}

}  // namespace

// Fills the twenty keyboard entries: six fixed keys, four spares and ten bindings still unset.
void BuildKeyboard(KeyboardState& keyboard) {
    constexpr struct {
        KeySlot slot;
        uint16_t code;
    } kFixedKeys[] = {{kSlotEnter, 0x0D},    {kSlotEscape, 0x1B},  {kSlotLeftShift, 0xA0},
                      {kSlotLeftCtrl, 0xA2}, {kSlotLeftAlt, 0xA4}, {kSlotSpace, 0x20}};
    for (InputButton& entry : keyboard.keys) entry = InputButton{};
    for (const auto& key : kFixedKeys) {
        InputButton& entry = keyboard.keys[key.slot];
        entry.code = key.code;
        entry.name = KeyName(key.code);
    }
}

int32_t InputClock() {
    return static_cast<int32_t>(static_cast<int64_t>(ClockMs()));
}

InputButton& KeyEntry(Binding binding) {
    return g_keyboard.keys[kBindingSlots[binding]];
}

// An event or reading shows the entry down. A held entry stays held, so key repeat is harmless.
void PressButton(InputButton& entry) {
    if (entry.state == kButtonDisabled || entry.state == kButtonHeld) return;
    entry.state = kButtonPressed;
    entry.pressTime = InputClock();
}

// An event shows the entry up; also from up, for a key that was down before the program started.
void ReleaseButton(InputButton& entry) {
    if (entry.state != kButtonDisabled) entry.state = kButtonReleased;
}

// Moves every entry on by one frame: mouse (with its deltas), keyboard, then the connected pads.
void AdvanceInputFrame() {
    for (InputButton* entry : g_mouse.list) AdvanceButton(*entry);
    AdvanceMouseDeltas();
    for (InputButton& entry : g_keyboard.keys) AdvanceButton(entry);
    for (GamepadState& pad : g_gamepads) {
        if (!pad.connected) continue;
        for (InputButton* entry : pad.buttons) AdvanceButton(*entry);
    }
}

// Names and codes the ten binding entries from the configuration; their states are left alone.
// The name comes from the whole value, so anything above 0xFF is "???"; the code keeps the low
// 16 bits. 0x10057 therefore binds W, while 0x1C0 holds a code no keyboard sends.
void BindKeys() {
    for (int32_t binding = 0; binding < kBindingCount; ++binding) {
        const int32_t value = g_keyBindings[binding];
        InputButton& entry = KeyEntry(static_cast<Binding>(binding));
        entry.name = KeyName(value);
        entry.code = static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
    }
}

void ResetInputForTests() {
    BuildKeyboard(g_keyboard);
    BuildMouse(g_mouse);
    for (GamepadState& pad : g_gamepads) ResetGamepad(pad);
}
