// XInput-style gamepad reading over SDL game controllers: slots 0 to 3 are the opened
// controllers, in the order they were opened.
#pragma once

#include <cstdint>

struct XInputGamepad {
    uint16_t buttons = 0;                                        // XINPUT_GAMEPAD_* bits
    uint8_t leftTrigger = 0, rightTrigger = 0;                   // 0..255
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;  // up positive
};

struct XInputState {
    uint32_t packetNumber = 0;
    XInputGamepad gamepad;
};

constexpr uint32_t kErrorDeviceNotConnected = 1167;
constexpr uint32_t kErrorBadArguments = 160;  // slot beyond 3 or no reading to fill

// Fills *state from controller slot index; 0 on success, kErrorDeviceNotConnected for an empty
// slot, kErrorBadArguments for a slot beyond 3 or a null state.
uint32_t XInputGetState(uint32_t index, XInputState* state);

// Starts the game-controller subsystem, once (a failure leaves the game without pads); the
// controllers attached by then are opened as their arrival events are pumped.
void StartGamepads();
// Brings the open controllers' readings up to date and looks for controllers plugged in or
// removed; the event pump calls it.
void UpdateGamepads();
// Tests stand in a controller on a slot (state non-null) or take it away (null).
void SetFakeGamepad(uint32_t index, const XInputState* state);
