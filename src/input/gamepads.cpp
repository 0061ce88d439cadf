// The four game controller slots: their construction, the paced reads, the dead-zoned stick totals
// and the trigger and button entries.
#include <algorithm>
#include <cmath>

#include "input/gamepad.h"
#include "input/input.h"
#include "platform/gamepad.h"

GamepadState g_gamepads[kGamepadSlots];

namespace {

// The controllers themselves unless a recording or replay stands in between.
PadReadingSource s_padReadingSource = nullptr;

// Each slot reads its own controller from the start; registration sets the same numbers again.
const bool kSlotsNumbered = [] {
    for (int32_t i = 0; i < kGamepadSlots; ++i) g_gamepads[i].index = static_cast<uint8_t>(i);
    return true;
}();

constexpr struct {
    const char* name;
    uint16_t mask;  // the controller's button bit; 0 for the triggers, which use their values
} kPadButtons[kPadButtonCount] = {
    {"Left Trigger/L2", 0},      {"Right Trigger/R2", 0},   {"Left Bumper/L1", 0x0100},
    {"Right Bumper/R1", 0x0200}, {"Left Stick/L3", 0x0040}, {"Right Stick/R3", 0x0080},
    {"A/Cross", 0x1000},         {"B/Circle", 0x2000},      {"X/Square", 0x4000},
    {"Y/Triangle", 0x8000},      {"D-Pad Up", 0x0001},      {"D-Pad Down", 0x0002},
    {"D-Pad Left", 0x0004},      {"D-Pad Right", 0x0008},   {"Start", 0x0010},
    {"Back/Select", 0x0020},
};

// A reading that no longer shows the button: pressed, held and released entries read released.
void ReleasePadButton(InputButton& entry) {
    if (entry.state >= kButtonPressed) entry.state = kButtonReleased;
}

// Adds one stick's dead-zoned deflection to its two axis totals.
void AccumulateStick(int16_t rawX, int16_t rawY, StickAxis& axisX, StickAxis& axisY) {
    const float x = static_cast<float>(rawX) * kStickScale;
    const float y = static_cast<float>(rawY) * kStickScale;
    const float magnitude = std::min(std::sqrt(x * x + y * y), 1.0f);
    if (magnitude <= kStickDeadZone) return;
    // The components are scaled, not normalised: a half deflection on one axis adds 1/6.
    const float scale = (magnitude - kStickDeadZone) / (1.0f - kStickDeadZone);
    axisX.total += scale * x;
    axisY.total += scale * y;
}

// The axis's travel since the last read, which becomes its delta.
void UpdateAxisDelta(StickAxis& axis) {
    axis.delta = axis.total - axis.previous;
    axis.previous = axis.total;
}

// A trigger counts as down at any value above 0.
void UpdateTrigger(InputButton& entry, uint8_t value) {
    if (value > 0) {
        PressButton(entry);
    } else {
        ReleasePadButton(entry);
    }
}

}  // namespace

void SetPadReadingSource(PadReadingSource source) {
    s_padReadingSource = source;
}

uint32_t ReadGamepad(uint32_t index, XInputState* state) {
    return s_padReadingSource != nullptr ? s_padReadingSource(index, state) : XInputGetState(index, state);
}

GamepadState::GamepadState() {
    ResetGamepad(*this);
}

void ResetGamepad(GamepadState& pad) {
    pad.reading = XInputState{};
    pad.rightX = pad.leftX = pad.rightY = pad.leftY = StickAxis{};
    pad.rightTrigger = pad.leftTrigger = 0;
    for (int32_t i = 0; i < kPadButtonCount; ++i) {
        InputButton& entry = pad.entries[i];
        entry = InputButton{};
        entry.state = kButtonUp;
        entry.device = kDeviceGamepad;
        entry.pressTime = -1;
        entry.name = kPadButtons[i].name;
        entry.code = kPadButtons[i].mask;
        pad.buttons[i] = &entry;
    }
    pad.pollStarted = false;
    pad.pollTime = 0;
    // Marked connected and at once disconnected, so the slot starts with every entry disabled.
    pad.connected = true;
    DisconnectGamepad(pad);
}

void ConnectGamepad(GamepadState& pad) {
    if (pad.connected) return;
    pad.connected = true;
    for (InputButton* entry : pad.buttons) entry->state = kButtonUp;
}

// The totals stay, but the sticks stop: a disconnected slot is no longer updated, and a delta
// left over from the last reading would keep moving whatever reads it.
void DisconnectGamepad(GamepadState& pad) {
    if (!pad.connected) return;
    pad.connected = false;
    for (InputButton* entry : pad.buttons) entry->state = kButtonDisabled;
    for (StickAxis* axis : {&pad.rightX, &pad.leftX, &pad.rightY, &pad.leftY}) {
        axis->previous = axis->total;
        axis->delta = 0;
    }
}

// NOTE: every slot keeps its own timer. With one timer shared by all four, slot 0's read would
// leave no read due for slots 1 to 3 in the same event, and those would never be read again.
// An update without a read works on the last reading, so a held button stays held and the stick
// totals keep following the deflection between reads.
void PollGamepad(GamepadState& pad) {
    const int32_t now = InputClock();
    if (!pad.pollStarted) {
        pad.pollStarted = true;
        pad.pollTime = now;
    } else if (static_cast<int64_t>(now) - pad.pollTime > kPadPollInterval) {
        XInputState reading{};
        if (ReadGamepad(pad.index, &reading) == 0) {
            pad.reading = reading;
            ConnectGamepad(pad);
        } else {
            pad.reading = XInputState{};
            DisconnectGamepad(pad);
        }
        pad.pollTime = now;
    }
    if (!pad.connected) return;

    const XInputGamepad& gamepad = pad.reading.gamepad;
    AccumulateStick(gamepad.thumbLX, gamepad.thumbLY, pad.leftX, pad.leftY);
    AccumulateStick(gamepad.thumbRX, gamepad.thumbRY, pad.rightX, pad.rightY);
    UpdateAxisDelta(pad.rightX);
    UpdateAxisDelta(pad.leftX);
    UpdateAxisDelta(pad.rightY);
    UpdateAxisDelta(pad.leftY);

    pad.rightTrigger = gamepad.rightTrigger;
    pad.leftTrigger = gamepad.leftTrigger;
    UpdateTrigger(*pad.buttons[kPadLeftTrigger], pad.leftTrigger);
    UpdateTrigger(*pad.buttons[kPadRightTrigger], pad.rightTrigger);

    for (InputButton* entry : pad.buttons) {
        if (entry->code == 0) continue;
        if (gamepad.buttons & entry->code) {
            PressButton(*entry);
        } else {
            ReleasePadButton(*entry);
        }
    }
}

void PollGamepads() {
    for (GamepadState& pad : g_gamepads) PollGamepad(pad);
}
