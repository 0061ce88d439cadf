// Game controllers: four XInput-style slots, each with its last reading, sixteen button entries,
// the two trigger values and the four stick axes turned into dead-zoned running totals.
#pragma once

#include <cstdint>

#include "input/input.h"
#include "platform/gamepad.h"

constexpr int32_t kPadPollInterval = 10;  // ms; a slot reads its controller only when more have passed
constexpr float kStickDeadZone = 0.25f;   // radial, as a fraction of full deflection
constexpr float kStickScale = 1.0f / 32768.0f;
constexpr int32_t kGamepadSlots = 4;

// Positions of the button entries in every slot's list.
enum PadButton : int32_t {
    kPadLeftTrigger = 0,
    kPadRightTrigger = 1,
    kPadLeftBumper = 2,
    kPadRightBumper = 3,
    kPadLeftStick = 4,
    kPadRightStick = 5,
    kPadA = 6,
    kPadB = 7,
    kPadX = 8,
    kPadY = 9,
    kPadDpadUp = 10,
    kPadDpadDown = 11,
    kPadDpadLeft = 12,
    kPadDpadRight = 13,
    kPadStart = 14,
    kPadBack = 15,
    kPadButtonCount = 16
};

// One stick axis: the running total of dead-zoned deflection and its change at the last update.
struct StickAxis {
    float total = 0;     // never reset, not even when the controller goes away
    float previous = 0;  // total at the previous update
    float delta = 0;     // change made by the last update
};

struct GamepadState {
    XInputState reading;                    // last reading taken from the controller
    InputButton* buttons[kPadButtonCount];  // the entries below, in PadButton order
    uint8_t index = 0;                      // controller number handed to the platform
    bool connected = false;                 // the controller answered the last read
    StickAxis rightX, leftX, rightY, leftY;
    uint8_t rightTrigger = 0, leftTrigger = 0;
    InputButton entries[kPadButtonCount];
    bool pollStarted = false;  // pollTime holds the clock of this slot's last read (or first update)
    int32_t pollTime = 0;

    GamepadState();
    // The button list points into this very record, so a copy would point into the original.
    GamepadState(const GamepadState&) = delete;
    GamepadState& operator=(const GamepadState&) = delete;
};

extern GamepadState g_gamepads[kGamepadSlots];

// Where the slots' readings come from. A source answers as XInputGetState does: 0 with *state
// filled when controller index is there, anything else when it is not.
using PadReadingSource = uint32_t (*)(uint32_t index, XInputState* state);
// Every read from now on asks source; null asks the controllers again.
void SetPadReadingSource(PadReadingSource source);
// One read of controller index through the current source: the only way the slots read a pad.
uint32_t ReadGamepad(uint32_t index, XInputState* state);

// One update of one slot: a read when one is due, then sticks, triggers and buttons.
void PollGamepad(GamepadState& pad);
// One update of every slot, 0 to 3. Runs on each controller event and once per frame before the
// update reads the tables, so a pad is read on its schedule whether or not it reported anything.
void PollGamepads();
// A slot's controller answered again (enables its entries) or stopped answering (disables them
// and stops its sticks).
void ConnectGamepad(GamepadState& pad);
void DisconnectGamepad(GamepadState& pad);
// Puts a slot back as it was built: cleared reading, axes 0, disconnected, entries disabled.
// The controller number stays.
void ResetGamepad(GamepadState& pad);
